# The functions the call trace (call_trace.cpp) stands in front of, and the linker options
# that put it there, the same for the native and the web build of the scenario.
set(kelvane_traced_calls
  glClear glClearColor glBegin glEnd glVertex3d glMaterialfv glLightfv glLightModelfv glEnable
  glDisable glBlendFunc glShadeModel glLineWidth glMatrixMode glLoadIdentity glPushMatrix
  glPopMatrix glTranslatef glRotatef glScalef glOrtho glViewport glFlush
  gluPerspective gluLookAt gluQuadricDrawStyle gluQuadricNormals gluCylinder
  glutInit glutInitDisplayMode glutInitWindowSize glutInitWindowPosition glutCreateWindow glutSwapBuffers
  glutSolidTetrahedron glutWireTetrahedron glutSolidOctahedron glutWireOctahedron
  glutSolidDodecahedron glutWireDodecahedron glutSolidIcosahedron glutWireIcosahedron
  glutSolidCube glutWireCube glutSolidTeapot glutWireTeapot glutSolidSphere glutWireSphere
  glutSolidCone glutWireCone glutSolidTorus glutWireTorus)
list(TRANSFORM kelvane_traced_calls PREPEND "LINKER:--wrap=" OUTPUT_VARIABLE kelvane_trace_options)

# kelvane_traced_scenario(target): the scenario, its calls traced.
function(kelvane_traced_scenario target)
  add_executable(${target} ${KELVANE_WEB_TESTS_DIR}/gl_scenario.cpp ${KELVANE_WEB_TESTS_DIR}/call_trace.cpp)
  target_include_directories(${target} PRIVATE ${KELVANE_WEB_TESTS_DIR} ${KELVANE_WEB_TESTS_DIR}/../fakes)
  target_link_libraries(${target} PRIVATE kelvane_core)
  target_link_options(${target} PRIVATE ${kelvane_trace_options})
endfunction()
