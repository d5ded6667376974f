#!/usr/bin/env python3
"""What a screen reader finds in the client, state by state (one group of states per run).

For each state it walks the AT-SPI tree of the client and checks that every control a user can
act on has a name, that dialogs are named by their titles, that the controls the state must
show are there with their names, that every text the window draws can be read where it is
drawn, and that a password field is marked as one and never gives what is typed (typed for
real on the keyboard). It then walks the keyboard focus round with Tab and checks that Tab
reaches every control once, in the order of the tree (the reading order: server rail,
sidebar, conversation, member panel; top to bottom), and that Return or Space does what a
click does. Last it takes the state's steps one by one (an error line coming, a toast, a page
scrolled on) and checks after each that the messages that came were announced, that every
text drawn can be read, and that a progress bar gives its value.

usage: a11y_check.py <tavri-a11y-screen> <login|workspace|dialogs|settings>
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402
from atspi_client import EDIT_ROLES, Failure, Node, Screen, wait_for  # noqa: E402

# What is typed into password fields; no accessible may ever read it.
SECRET = "zqxjkv"
MASKS = set("•*●")


def message(author, text):
    """A message row: author, time and text."""
    return re.compile("list item: " + re.escape(author) + r", \d\d:\d\d, " + re.escape(text))


MESSAGES = [message("veli", "Akşam oyuna var mısınız?"),
            message("ali", "Ben varım, dokuzda girerim."),
            message("ayse", "Ben biraz geç kalabilirim.")]
WORKSPACE = ["push button: Ana sayfa", "list: Sunucular", "list item: Tavri Kahvesi",
        "list item: ekip", "push button: Sunucu oluştur", "push button: Ayarlar",
        "list: Mesajlar", "push button: Gönder", "list: Üyeler"]


def dialog(title, *controls, focus=None, about=None, activate=()):
    return {"dialog": title, "about": about, "expect": list(controls), "start": focus,
            "activate": list(activate)}


def step(*announced, expect=(), value=None):
    """One step of a state: the messages that must be announced as it comes, in order, the
    controls it must show, and the value a progress bar then gives (current, minimum,
    maximum)."""
    return {"announced": list(announced), "expect": list(expect), "value": value}


def focus_on(name):
    """After a key press: the focus went to the named control."""
    return lambda node, screen: screen.focused() is not None and screen.focused().name == name


# Per state: the controls it must show ("role: name", a name may be a pattern), the dialog it
# shows and what it says, its password field, the names Tab must give first from where the
# focus starts (None: a state whose Tab round another state walks, or that has no control),
# key presses that must act as clicks, in turn (control, key, what must follow; without a
# control, the key goes where the focus is), the value its progress bar gives, and its steps.
# Every state's drawn texts are checked, before and after each step.
STATES = {
    "login": {
        "expect": ["text: Kullanıcı adı", "password text: Şifre", "push button: Giriş yap",
                   "link: Hesabın yok mu? Oluştur"],
        "password": "Şifre",
        "start": "Kullanıcı adı",
        "tab": ["Şifre", "Giriş yap", "Hesabın yok mu? Oluştur", "Kullanıcı adı"],
        "activate": [("Hesabın yok mu? Oluştur", "space",
                      lambda node, _: node.name == "Hesabın var mı? Giriş yap")],
    },
    "workspace-home": {
        "expect": WORKSPACE + MESSAGES + [
            "list: Arkadaşlar", "push button: Arkadaş ekle", "list item: ayse, çevrimiçi",
            "list item: irem, çevrimdışı", "push button: Arkadaş işlemleri",
            "list item: emre, gelen istek", "push button: Kabul et", "push button: Reddet",
            "list item: kaan, gönderildi", "text: ayse kişisine yaz",
            "list item: veli, çevrimiçi"],
        "start": "ayse kişisine yaz",
        "tab": ["Gönder", "Ana sayfa", "Tavri Kahvesi", "ekip", "Sunucu oluştur",
                "Arkadaş ekle", "ayse, çevrimiçi", "Arkadaş işlemleri"],
        "activate": [("veli, çevrimiçi", "Return", lambda node, _: node.selected),
                     ("Arkadaş işlemleri", "Return", focus_on("Arkadaşlıktan çıkar"))],
    },
    "workspace-server": {
        "expect": WORKSPACE + MESSAGES + [
            "push button: Sunucu işlemleri", "list: Kanallar", "push button: Kanal ekle",
            "list item: genel", "push button: Kanal işlemleri", "push button: Sesli kanal ekle",
            "list item: Sohbet, sesli kanal, 3/5", "push button: Sesli kanalı sil",
            "push button: Sesli kanaldan ayrıl", "push button: Mikrofonu kapat",
            "text: #genel kanalına yaz", "list item: veli, Sohbet",
            "push button: Ses düzeyi: veli"],
        "start": "#genel kanalına yaz",
        "tab": ["Gönder", "Ses düzeyi: veli", "Ses düzeyi: ayse", "Ana sayfa"],
        "activate": [("Mikrofonu kapat", "Menu", focus_on("Mikrofon")),
                     (None, "Down", focus_on("Test tone 440 Hz")),
                     (None, "Escape", focus_on("Mikrofonu kapat")),
                     ("Ses düzeyi: veli", "Return", focus_on("Ses düzeyi"))],
    },
    "dialog-create-server": dialog("Sunucu oluştur", "text: sunucu adı", "push button: Vazgeç",
                                   "push button: Oluştur", focus="sunucu adı"),
    "dialog-add-channel": dialog("Kanal ekle", "text: kanal adı", "push button: Ekle",
                                 focus="kanal adı"),
    "dialog-add-voice-channel": dialog("Sesli kanal ekle", "text: sesli kanal adı",
                                       "text: maksimum kişi (ör. 5)", "push button: Ekle",
                                       focus="sesli kanal adı"),
    "dialog-invite": dialog("Arkadaşını davet et", "list: Arkadaşlar", "list item: ayse",
                            "list item: veli", "list item: irem", "push button: Kapat"),
    "dialog-clear-user-messages": dialog("Kullanıcı mesajlarını sil", "text: kullanıcı adı",
                                         "push button: Sil", focus="kullanıcı adı",
                                         about="#genel kanalındaki bu kullanıcıya ait tüm "
                                               "mesajlar silinecek."),
    "dialog-add-friend": dialog("Arkadaş ekle", "text: kullanıcı adı",
                                "push button: İstek gönder", focus="kullanıcı adı"),
    "dialog-confirm": dialog("Sunucuyu sil", "push button: Vazgeç", "push button: Evet, sil",
                             about="\"Tavri Kahvesi\" sunucusu ve tüm kanalları kalıcı olarak "
                                   "silinecek."),
    "dialog-update": dialog("Yeni sürüm mevcut (v1.1.0)", "push button: Daha sonra",
                            "push button: Şimdi güncelle",
                            activate=[("Daha sonra", "Return", lambda node, _: not node.visible)]),
    "close-dialog": dialog("Tavri Chat kapatılsın mı?", "check box: Bir daha sorma",
                           "push button: Kapat", "push button: Arka planda çalışsın",
                           about=re.compile("Uygulamayı tamamen kapatabilir .*"),
                           activate=[("Bir daha sorma", "space",
                                      lambda node, _: not node.checked)]),
    "settings": {
        "expect": ["push button: Geri", "check box: Yeni mesajda bildir",
                   "radio button: Test tone 440 Hz", "radio button: Otomatik",
                   "radio button: Bas-Konuş", "radio button: Capture output 1",
                   "push button: Whitelist yönetimi", "push button: Çıkış yap",
                   re.compile("push button: Push-to-talk tuşu: .+")],
        "tab": ["Geri", "Yeni mesajda bildir", "Test tone 440 Hz", "Test tone 880 Hz"],
        "activate": [("Test tone 880 Hz", "space", lambda node, _: node.checked),
                     ("Yeni mesajda bildir", "space", lambda node, _: not node.checked)],
    },
    "admin": {
        "expect": ["push button: Geri", "password text: Yönetici anahtarı",
                   "push button: Listeyi getir", "text: Yeni kullanıcı adı",
                   "push button: Ekle"],
        "password": "Yönetici anahtarı",
        "tab": ["Geri", "Yönetici anahtarı", "Listeyi getir", "Yeni kullanıcı adı", "Ekle"],
    },
    # The login page's error lines as they come, go and change, then the note after a
    # registration (its Tab round is the login page's).
    "login-errors": {
        "expect": ["push button: Giriş yap"],
        "tab": None,
        "steps": [step("Kullanıcı adı ve şifre gerekli"),
                  step("Bu kullanıcı adı davet listesinde yok",
                       expect=["push button: Hesabı oluştur"]),
                  step("Kullanıcı adı veya şifre hatalı", expect=["push button: Giriş yap"]),
                  step("Sunucuya ulaşılamadı"),
                  step("Hesap oluşturuldu. Şimdi giriş yap.")],
    },
    # No friends, no conversation; then a server without channels, an empty channel, an
    # empty direct conversation, and two toasts one after the other.
    "workspace-empty": {
        "expect": ["list: Arkadaşlar", "push button: Arkadaş ekle", "list: Sunucular"],
        "tab": ["Ana sayfa", "Tavri Kahvesi", "Boş oda", "Sunucu oluştur", "Arkadaş ekle"],
        "steps": [step(expect=["list: Kanallar"]),
                  step(expect=["text: #genel kanalına yaz"]),
                  step(expect=["text: ayse kişisine yaz"]),
                  step("ayse davet edildi", "Bu sunucuyu sadece sahibi silebilir")],
    },
    # A member without a microphone or a key hook; then the page's end, and the toast of an
    # output device that cannot be switched to.
    "settings-member": {
        "expect": ["push button: Geri", "radio button: Kulaklık (Arctis 7)"],
        "tab": ["Geri", "Yeni mesajda bildir", "Otomatik", "Bas-Konuş", "Kulaklık (Arctis 7)",
                "Hoparlör (HDA)"],
        "steps": [step(expect=["push button: Çıkış yap"]),
                  step("Bu çıkış cihazına geçilemedi")],
    },
    # The admin panel's message line: a key refused, the whitelist fetched (the line goes), a
    # name added.
    "admin-messages": {
        "expect": ["password text: Yönetici anahtarı"],
        "tab": None,
        "steps": [step("Anahtar geçersiz"),
                  step(expect=["list item: ayse, hesap oluşturuldu",
                               "list item: veli, davet bekliyor"]),
                  step("deniz listeye eklendi")],
    },
    # An update download before any byte came, then part-way, then further on.
    "update-download": {
        "dialog": "Güncelleme indiriliyor",
        "about": "İndirme bitince uygulama yeniden başlatılacak.",
        "expect": ["progress bar: Güncelleme indiriliyor"],
        "tab": None,
        "value": (0, 0, 1),
        "steps": [step(value=(0.425, 0, 1)), step(value=(0.9, 0, 1))],
    },
}
GROUPS = {
    "login": ["login", "login-errors"],
    "workspace": ["workspace-home", "workspace-server", "workspace-empty"],
    "dialogs": [s for s in STATES if s.startswith("dialog-")] + ["close-dialog",
                                                                  "update-download"],
    "settings": ["settings", "admin", "settings-member", "admin-messages"],
}
# What frames the page (the window, named by its title) says nothing of the texts inside it.
OUTER_ROLES = {pyatspi.ROLE_APPLICATION, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW}


def matches(pattern, text):
    return pattern.fullmatch(text) is not None if isinstance(pattern, re.Pattern) else \
        pattern == text


def normal(text):
    """A text as a screen reader's user takes it: white space collapsed, upper-cased with the
    language-neutral mapping the views use (a label drawn upper-cased reads as the word it is;
    the dotless ı and the plain i both become I, as they do on the screen)."""
    return " ".join(text.split()).upper()


def covers(extents, x, y):
    """True when the point stands on the extents (give or take the pixel they are rounded
    to)."""
    return extents.x - 1 <= x <= extents.x + extents.width + 1 and \
        extents.y - 1 <= y <= extents.y + extents.height + 1


def describe(node):
    return "%s: %s" % (node.role_name, node.name)


def is_stop(node):
    """A control Tab must reach: one that can take the focus (a disabled one cannot) and acts
    or takes text, or a list that takes the focus itself; scroll bars are moved from their
    view."""
    if not node.enabled or not node.focusable or node.role == pyatspi.ROLE_SCROLL_BAR:
        return False
    if node.role == pyatspi.ROLE_LIST:
        return True
    return node.acts or (node.role in EDIT_ROLES and node.editable)


class Check:
    def __init__(self, screen, wanted):
        self.screen = screen
        self.wanted = wanted
        self.problems = []
        self.unread = 0  # drawn texts not found in the tree, all steps together

    def fail(self, text):
        self.problems.append(text)

    def run(self):
        nodes = self.screen.walk()
        dialogs = [n for n in nodes if n.role == pyatspi.ROLE_DIALOG]
        self.names(nodes)
        self.dialogs(dialogs)
        self.expected(nodes, self.wanted["expect"])
        self.texts(nodes, "")
        if self.wanted.get("value") is not None:
            self.value(nodes, self.wanted["value"])
        # Behind a modal dialog nothing is reached: the dialog is the whole scope.
        scope = [n for n in nodes if dialogs and n.path[:len(dialogs[0].path)] == dialogs[0].path
                 ] if dialogs else nodes
        if self.wanted.get("tab", []) is not None:
            self.tab_order(scope)
        for name, key, done in self.wanted.get("activate", []):
            self.activation(name, key, done)
        if "password" in self.wanted:
            self.password(self.wanted["password"])
        for number, wanted in enumerate(self.wanted.get("steps", []), 1):
            self.step(number, wanted)

    def step(self, number, wanted):
        since = len(self.screen.events)
        self.screen.next_step()
        self.announced(since, wanted["announced"], number)
        nodes = self.screen.walk()
        self.names(nodes)
        self.expected(nodes, wanted["expect"])
        self.texts(nodes, "after step %d: " % number)
        if wanted["value"] is not None:
            self.value(nodes, wanted["value"], since)

    def names(self, nodes):
        for node in nodes:
            if node.is_control and not node.name:
                self.fail("a control without a name: %r" % node)

    def dialogs(self, dialogs):
        for node in dialogs:
            if not node.name:
                self.fail("a dialog without a name: %r" % node)
        if "dialog" in self.wanted:
            titles = [n.name for n in dialogs]
            title = self.wanted["dialog"]
            if titles != [title]:
                self.fail("dialogs shown %r, not the one titled %r" % (titles, title))
            about = self.wanted.get("about")
            if dialogs and about is not None and not matches(about, dialogs[0].description):
                self.fail("the dialog says %r, not %r" % (dialogs[0].description, about))

    def expected(self, nodes, patterns):
        shown = [describe(n) for n in nodes]
        for pattern in patterns:
            if not any(matches(pattern, s) for s in shown):
                self.fail("missing: %s" % (pattern.pattern if isinstance(pattern, re.Pattern)
                                             else pattern))

    def texts(self, nodes, when):
        """Every text the window draws can be read where it is drawn: an accessible standing
        over it, other than the window itself, gives it in its name, its description or its
        text."""
        holders = [(n, [normal(t) for t in (n.name, n.description, n.text or "") if t])
                   for n in nodes if n.role not in OUTER_ROLES and n.extents is not None]
        for drawn in self.screen.drawn_texts():
            x = drawn["x"] + drawn["width"] / 2
            y = drawn["y"] + drawn["height"] / 2
            text = normal(drawn["text"])
            if not any(covers(n.extents, x, y) and any(text in t for t in said)
                       for n, said in holders):
                self.unread += 1
                self.fail("%sdrawn but not read: %r at (%d, %d)"
                          % (when, drawn["text"], drawn["x"], drawn["y"]))

    def announced(self, since, texts, number):
        """Each message was announced as it came, in order: a notification named by it came
        into sight (or came anew while in sight), which a screen reader speaks unasked."""
        seen = since
        for text in texts:
            def heard():
                nonlocal seen
                for i in range(seen, len(self.screen.events)):
                    e = self.screen.events[i]
                    if e.type == "object:state-changed:showing" and e.detail1 == 1 and \
                            e.role == pyatspi.ROLE_NOTIFICATION and normal(e.name) == normal(text):
                        seen = i + 1
                        return True
                return False
            try:
                wait_for(heard, "step %d to announce %r" % (number, text))
            except Failure as error:
                came = ["%s %s %s %r" % (e.type, e.detail1, e.role, e.name)
                        for e in self.screen.events[since:]]
                self.fail("%s; what came: %s" % (error, came))
                return

    def value(self, nodes, wanted, since=None):
        """The progress bar gives its value, with the range it is taken in; after a step, it
        told of the change (a screen reader follows a download by that)."""
        bars = [n for n in nodes if n.role == pyatspi.ROLE_PROGRESS_BAR]
        if len(bars) != 1:
            self.fail("%d progress bars, not one" % len(bars))
            return
        if since is not None:
            try:
                wait_for(lambda: any(e.type == "object:property-change:accessible-value" and
                                     e.role == pyatspi.ROLE_PROGRESS_BAR
                                     for e in self.screen.events[since:]),
                         "the progress bar to tell its value changed")
            except Failure as error:
                self.fail(str(error))
        try:
            value = bars[0].accessible.queryValue()
        except NotImplementedError:
            self.fail("the progress bar %r gives no value" % bars[0].name)
            return
        given = (value.currentValue, value.minimumValue, value.maximumValue)
        if any(abs(a - b) > 1e-6 for a, b in zip(given, wanted)):
            self.fail("the progress bar gives %r (value, minimum, maximum), not %r"
                      % (given, wanted))

    def stop_of(self, node):
        """What a focus change reached: a row of a list that takes the focus stands for it."""
        if node.role == pyatspi.ROLE_LIST_ITEM and not node.acts:
            parent = Node(node.accessible.parent, ())
            if parent.role == pyatspi.ROLE_LIST and parent.focusable:
                return parent
        return node

    def tab_order(self, scope):
        stops = [n for n in scope if is_stop(n)]
        if not stops:
            self.fail("nothing to reach with Tab")
            return
        start = self.wanted.get("start")
        if start is not None:
            focused = [n.name for n in scope if n.focused and is_stop(n)]
            if focused != [start]:
                self.fail("focus starts on %r, not on %r" % (focused, start))
        reached = []
        for _ in range(len(stops)):
            node = self.screen.tab()
            if not node.name:
                self.fail("Tab gave the focus to something without a name: %r" % node)
            if not node.showing:
                self.fail("Tab gave the focus to something out of sight: %r" % node)
            reached.append(self.stop_of(node))
        back = self.stop_of(self.screen.tab())
        if back.accessible.path != reached[0].accessible.path:
            self.fail("Tab does not come round: after %d presses it reached %s, not %s again"
                      % (len(stops) + 1, describe(back), describe(reached[0])))
        names = [n.name for n in reached]
        wanted = self.wanted.get("tab", [])
        if names[:len(wanted)] != wanted:
            self.fail("Tab order starts %r, not %r" % (names[:len(wanted)], wanted))
        # Once round, every control once, in the order of the tree.
        order = [n.accessible.path for n in stops]
        seen = [n.accessible.path for n in reached]
        if reached[0].accessible.path in order:
            i = order.index(reached[0].accessible.path)
            order = order[i:] + order[:i]
        if seen != order:
            missed = [describe(n) for n in stops if n.accessible.path not in seen]
            self.fail("Tab goes %s; the controls in reading order are %s%s" % (
                [describe(n) for n in reached],
                [describe(n) for n in stops],
                "; never reached: %s" % missed if missed else ""))

    def activation(self, name, key, done):
        """Tabs to the named control, presses the key, and waits until the press has acted."""
        node = self.screen.focused()
        for _ in range(60 if name is not None else 0):
            node = self.screen.tab()
            if node.name == name:
                break
        else:
            if name is not None:
                self.fail("Tab never reached %r to press %s on it" % (name, key))
                return
        if done(Node(node.accessible, ()), self.screen):
            self.fail("what %s on %r must do holds before the press" % (key, name))
            return
        self.screen.press(key)
        try:
            wait_for(lambda: done(Node(node.accessible, ()), self.screen),
                     "%s on %r to act" % (key, name))
        except Failure as e:
            self.fail(str(e))

    def password(self, name):
        """Types into the field that takes the password (by its name, or else the field marked
        as a password) and looks for what was typed everywhere."""
        nodes = self.screen.walk()
        fields = [n for n in nodes if n.name == name and n.role in EDIT_ROLES] + \
                 [n for n in nodes if n.role == pyatspi.ROLE_PASSWORD_TEXT]
        if not fields:
            self.fail("no field takes the password %r" % name)
            return
        if fields[0].role != pyatspi.ROLE_PASSWORD_TEXT:
            self.fail("the field %r is not marked as a password field" % name)
        field = fields[0].accessible
        # Focused and typed into as a user would.
        field.queryComponent().grabFocus()
        wait_for(lambda: Node(field, ()).focused, "the focus on the password field")
        for ch in SECRET:
            self.screen.type(ch)
        wait_for(lambda: field.queryText().characterCount == len(SECRET),
                 "what was typed to reach the password field")
        shown = Node(field, ()).text
        if shown is None or len(shown) != len(SECRET) or not set(shown) <= MASKS:
            self.fail("the password field %r gives %r, not its mask" % (name, shown))
        for node in self.screen.walk():
            for what in (node.name, node.description, node.text or ""):
                if SECRET in what:
                    self.fail("the typed password can be read from %r" % node)


def main():
    binary, group = sys.argv[1:3]
    failed = False
    unread = 0
    for state in GROUPS[group]:
        screen = None
        problems = []
        check = None
        try:
            screen = Screen(binary, state)
            check = Check(screen, STATES[state])
            problems = check.problems
            check.run()
        except Failure as e:
            problems.append(str(e))
        finally:
            if screen:
                screen.close()
                if screen.process.returncode != 0:
                    problems.append("the client ended with %s" % screen.process.returncode)
        print("%s: %s" % (state, "ok" if not problems else "FAILED"))
        for p in problems:
            print("  " + p)
        failed = failed or bool(problems)
        unread += check.unread if check else 0
    if unread:
        print("%d drawn texts cannot be read" % unread)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
