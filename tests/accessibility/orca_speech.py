"""Orca, the screen reader, beside the client: what it would say, read from
its own debug output.

Orca runs on the test's accessibility bus and display with preferences of
the test's own. It gets no speech server, so it needs no sound device: it
still writes every utterance it generates to its debug file as
"SPEECH OUTPUT: '...'", which is what a moderator would hear. Keys typed
with xdotool reach it the way a user's do, through the accessibility bus.
"""
import os
import re
import subprocess
import time

# Orca's own preferences, in a folder of the test's: the speech server is
# one that does not exist, so Orca logs what it would say and says nothing.
CUSTOMIZATIONS = """\
import orca.settings as settings
settings.speechServerFactory = "no_speech_server_in_tests"
settings.speechFactoryModules = []
settings.enableSound = False
settings.enableBraille = False
settings.enableBrailleMonitor = False
settings.enableSpeechIndentation = False
settings.onlySpeakDisplayedText = False
settings.verbalizePunctuationStyle = 3
"""

# Orca started as /usr/bin/orca does, less its refusal to run beside
# another Orca of the same user anywhere on the machine (a developer's own
# screen reader): this one has a bus and a display of its own.
LAUNCHER = """\
import sys
import pyatspi
from orca import debug
debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[2], "w", buffering=1)
from orca import orca
manager = orca.getSettingsManager()
manager.activate(sys.argv[1], {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
"""

# An utterance may run over several lines of the log, the later ones
# indented; it ends at its quote before the voice that speaks it (none for
# the lines a flat review reads out).
UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*?)'(?=(?: voice=\w+)? ?\{|None\s*\n|\n\d\d:|\Z)", re.S)
CONTINUATION = re.compile(r"\n\s*")


class Failure(Exception):
    pass


class Orca:
    """One Orca process; `heard` waits for phrases in what it says."""

    started = 0

    def __init__(self, work):
        # Each Orca has a folder of its own: one that is stopping may still
        # write to its debug file.
        Orca.started += 1
        self.folder = os.path.join(work, f"orca-{Orca.started}")
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "orca-customizations.py"), "w") as customizations:
            customizations.write(CUSTOMIZATIONS)
        self.debug_file = os.path.join(self.folder, "debug.out")
        self.mark = 0
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-c", LAUNCHER, self.folder, self.debug_file],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.folder, "stderr"), "w"),
            env=dict(os.environ, GTK_A11Y="none"))
        self._wait_for_log(lambda text: "ORCA: Starting ATSPI registry." in text, 30, "Orca did not start")

    def _log(self):
        try:
            with open(self.debug_file, encoding="utf-8", errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def _wait_for_log(self, condition, timeout, failure):
        deadline = time.monotonic() + timeout
        while not condition(self._log()):
            if self.process.poll() is not None:
                raise Failure(f"{failure}: Orca ended with {self.process.returncode}:\n{self.last_words()}")
            if time.monotonic() > deadline:
                raise Failure(f"{failure}; its last words:\n{self.last_words()}")
            time.sleep(0.1)

    def last_words(self):
        with open(os.path.join(self.folder, "stderr"), errors="replace") as stderr:
            errors = stderr.read()[-3000:]
        return "\n".join(self._log().splitlines()[-25:]) + "\n" + errors

    def utterances(self, since=None):
        """What Orca said after `since` (a mark), in order."""
        text = self._log()[self.mark if since is None else since:]
        return [CONTINUATION.sub(" ", match.group(1)) for match in UTTERANCE.finditer(text)]

    def forget(self):
        """Later calls of `heard` look only at what is said from now on."""
        self.mark = len(self._log())

    def heard(self, *phrases, timeout=20):
        """Waits until every phrase (a text or a pattern) was said since the
        last `forget`, each in some utterance, and returns the utterances."""
        def missing(said):
            return [phrase for phrase in phrases
                    if not any((phrase.search(line) if isinstance(phrase, re.Pattern) else phrase in line)
                               for line in said)]
        deadline = time.monotonic() + timeout
        while True:
            said = self.utterances()
            if not missing(said):
                return said
            if time.monotonic() > deadline:
                raise Failure(f"Orca did not say {missing(said)}; it said {said}")
            time.sleep(0.1)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
