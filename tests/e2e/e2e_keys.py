"""Keys for the end-to-end tests that type characters beyond the keyboard's own."""
import runs
from runs import Broken


def latin1_keys(session, seconds=10):
    """Gives every Latin-1 character a key of the session's X server (KELVANE_LATIN1_KEYS,
    see latin1_keys.cpp) and reads the keyboard map again, so that XTEST presses them as
    ordinary keys. Starts the session's Xvfb first when it has none."""
    if session.x is None:
        session.xvfb()
    tool = session.start([runs.env_path("KELVANE_LATIN1_KEYS")], name="latin1_keys", launcher=False)
    status = tool.wait(seconds)
    if status != 0:
        raise Broken(f"could not give every Latin-1 character a key (status {status}){tool.last_words()}")
    session.x.reload_keymap()
