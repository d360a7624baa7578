#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Two devices, each a pelmora-cli profile with its own copy of the shared folder, kept in step by
# two real Syncthing instances that talk only to each other over loopback. Both sides make random
# edits, deletions and attachments and start syncs while Syncthing is still delivering the other
# side's packets. In the end both notebooks must be the same, hold every revision either side
# made, every failed sync must be one of the transient ones the sync cycle retries, and no file in
# either folder may ever become a Syncthing conflict copy.
#
# Usage: syncthing_sync_test.py PELMORA_CLI [ROUNDS]
# ROUNDS defaults to PELMORA_SYNCTHING_ROUNDS, else 6 (the short run of `make test`).
import base64
import copy
import hashlib
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
import uuid
import xml.etree.ElementTree as ET

CLI = sys.argv[1]
ROUNDS = int(sys.argv[2] if len(sys.argv) > 2 else os.environ.get("PELMORA_SYNCTHING_ROUNDS", "6"))
SEED = int(os.environ.get("PELMORA_SYNCTHING_SEED", str(int(time.time()))))
FOLDER_ID = "pelmora"
# What a sync reports while a publication is still on its way; the sync cycle retries these.
TRANSIENT = (
    "Format: Publication is still incomplete; retry after provider sync",
    "Format: Workspace checksum mismatch",
)
RETRY_DELAY = 5.0  # the sync cycle's automatic retry comes this long after a transient failure


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def now_utc():
    t = time.time()
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(t)) + ".%03dZ" % (int(t * 1000) % 1000)


class Syncthing:
    """One Syncthing instance on loopback: no discovery, relays, NAT traversal, reporting or
    upgrades; its REST API on a loopback port with the generated key."""

    def __init__(self, name, root):
        self.name = name
        self.home = os.path.join(root, "syncthing-" + name)
        self.folder = os.path.join(root, "shared-" + name)
        os.makedirs(self.folder)
        self.port = free_port()
        self.gui_port = free_port()
        subprocess.run(["syncthing", "generate", "--home=" + self.home, "--no-default-folder"],
                       check=True, capture_output=True, env=self.env())
        self.device_id = subprocess.run(
            ["syncthing", "serve", "--home=" + self.home, "--device-id"], check=True,
            capture_output=True, text=True, env=self.env()).stdout.strip()
        self.config = os.path.join(self.home, "config.xml")
        self.api_key = ET.parse(self.config).getroot().find("gui/apikey").text
        self.process = None

    def env(self):
        return dict(os.environ, STNOUPGRADE="1", STNODEFAULTFOLDER="1", STNORESTART="1",
                    HOME=self.home if hasattr(self, "home") else os.environ.get("HOME", "/"))

    def configure(self, peer):
        tree = ET.parse(self.config)
        root = tree.getroot()
        for old in root.findall("folder") + root.findall("device"):
            root.remove(old)
        folder = ET.Element("folder", {
            "id": FOLDER_ID, "label": FOLDER_ID, "path": self.folder, "type": "sendreceive",
            "rescanIntervalS": "3600", "fsWatcherEnabled": "true", "fsWatcherDelayS": "1",
            "ignorePerms": "false", "autoNormalize": "true"})
        for device in (self, peer):
            ET.SubElement(folder, "device", {"id": device.device_id, "introducedBy": ""})
        ET.SubElement(folder, "minDiskFree", {"unit": "%"}).text = "0"
        root.insert(0, folder)
        for device in (self, peer):
            element = ET.Element("device", {"id": device.device_id, "name": device.name,
                                            "compression": "metadata", "introducer": "false"})
            ET.SubElement(element, "address").text = "tcp://127.0.0.1:%d" % device.port
            ET.SubElement(element, "autoAcceptFolders").text = "false"
            root.insert(1, element)
        gui = root.find("gui")
        gui.set("enabled", "true")
        gui.set("tls", "false")
        gui.find("address").text = "127.0.0.1:%d" % self.gui_port
        options = root.find("options")
        settings = {
            "listenAddress": "tcp://127.0.0.1:%d" % self.port,
            "globalAnnounceEnabled": "false", "localAnnounceEnabled": "false",
            "relaysEnabled": "false", "natEnabled": "false", "urAccepted": "-1", "urSeen": "3",
            "crashReportingEnabled": "false", "autoUpgradeIntervalH": "0",
            "startBrowser": "false", "stunKeepaliveStartS": "0", "stunKeepaliveMinS": "0",
            "announceLANAddresses": "false",
        }
        for key, value in settings.items():
            for old in options.findall(key):
                options.remove(old)
            ET.SubElement(options, key).text = value
        for old in options.findall("stunServer") + options.findall("globalAnnounceServer"):
            options.remove(old)
        tree.write(self.config)

    def start(self):
        log = open(os.path.join(self.home, "syncthing.log"), "w")
        self.process = subprocess.Popen(
            ["syncthing", "serve", "--home=" + self.home, "--no-browser", "--no-restart",
             "--no-upgrade", "--gui-address=http://127.0.0.1:%d" % self.gui_port],
            stdout=log, stderr=subprocess.STDOUT, env=self.env())

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def rest(self, method, path):
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.gui_port, path),
                                         method=method, headers={"X-API-Key": self.api_key})
        with urllib.request.urlopen(request, timeout=10) as response:
            body = response.read()
            return json.loads(body) if body else None

    def wait_up(self, limit=60):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            try:
                return self.rest("GET", "/rest/system/status")
            except (urllib.error.URLError, ConnectionError, OSError):
                time.sleep(0.2)
        raise RuntimeError("Syncthing %s did not start" % self.name)

    def connected(self, peer):
        connections = self.rest("GET", "/rest/system/connections")["connections"]
        return connections.get(peer.device_id, {}).get("connected", False)

    def scan(self):
        self.rest("POST", "/rest/db/scan?folder=" + FOLDER_ID)

    def idle_and_complete(self, peer):
        status = self.rest("GET", "/rest/db/status?folder=" + FOLDER_ID)
        completion = self.rest("GET", "/rest/db/completion?folder=%s&device=%s"
                               % (FOLDER_ID, peer.device_id))
        return (status["state"] == "idle" and status["needTotalItems"] == 0
                and completion["completion"] == 100 and completion["needItems"] == 0)


def in_sync(a, b, limit=60):
    """Scans both folders and waits until both instances are idle and hold each other's files."""
    end = time.monotonic() + limit
    a.scan()
    b.scan()
    steady = 0
    while time.monotonic() < end:
        time.sleep(0.3)
        if a.idle_and_complete(b) and b.idle_and_complete(a) and \
                visible(a.folder) == visible(b.folder):
            steady += 1
            if steady >= 2:
                return True
        else:
            steady = 0
    return False


def visible(folder):
    return sorted(name for name in os.listdir(folder) if not name.startswith("."))


class Watcher(threading.Thread):
    """Notes when each packet file first appears in a folder, and any conflict copy."""

    def __init__(self, folder):
        super().__init__(daemon=True)
        self.folder = folder
        self.seen = {}
        self.conflicts = set()
        self.running = True

    def run(self):
        while self.running:
            moment = time.monotonic()
            try:
                names = os.listdir(self.folder)
            except FileNotFoundError:
                names = []
            for name in names:
                if ".sync-conflict-" in name:
                    self.conflicts.add(name)
                self.seen.setdefault(name, moment)
            time.sleep(0.02)


class Device:
    """One pelmora-cli profile, connected to its Syncthing instance's copy of the folder."""

    def __init__(self, name, root, syncthing, rng):
        self.name = name
        self.env = dict(os.environ, XDG_DATA_HOME=os.path.join(root, "profile-" + name))
        self.root = root
        self.syncthing = syncthing
        self.rng = rng
        self.made = set()  # revision ids this device made
        self.ops = {"add": 0, "edit": 0, "delete": 0, "attach": 0}
        self.syncs = 0
        self.transient = []  # (message, time)
        self.failures = []
        self.counter = 0

    def cli(self, *args, check=True):
        result = subprocess.run([CLI, *args], capture_output=True, text=True, env=self.env)
        if check and result.returncode != 0:
            raise RuntimeError("%s: pelmora-cli %s: %s" % (self.name, " ".join(args), result.stderr))
        return result

    def notebook(self):
        path = os.path.join(self.root, "export-%s.json" % self.name)
        self.cli("export-backup", path)
        with open(path, encoding="utf-8") as f:
            return json.load(f)

    def import_document(self, document):
        path = os.path.join(self.root, "import-%s.json" % self.name)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(document, f)
        self.cli("import-backup", path)

    def entry(self, section, title, extra=None):
        self.counter += 1
        stamp = now_utc()
        data = {"id": uuid.uuid4().hex, "section": section, "title": title,
                "body": "Written on %s, change %d" % (self.name, self.counter), "done": False,
                "tags": [self.name], "createdUtc": stamp, "modifiedUtc": stamp}
        data.update(extra or {})
        return data

    def add(self):
        section = self.rng.choice(["note", "task", "idea"])
        out = self.cli("add", "--section", section, "--title",
                       "%s %d from %s" % (section, self.counter, self.name), "--tag", self.name)
        self.counter += 1
        self.ops["add"] += 1
        return out.stdout.strip()

    def attach(self):
        size = self.rng.randint(1, 48 * 1024)
        content = self.rng.randbytes(size)
        digest = hashlib.sha256(content).hexdigest()
        data = self.entry("note", "Attachment %d from %s" % (self.counter, self.name), {
            "attachments": [{"hash": digest, "name": "file-%d.bin" % self.counter,
                             "mime": "application/octet-stream", "size": size}]})
        revision = {"revision": str(uuid.uuid4()), "key": "item:" + data["id"], "parents": [],
                    "modifiedUtc": data["modifiedUtc"], "data": data}
        self.import_document({"format": "app.tarvo.pelmora", "version": 2,
                              "revisions": [revision],
                              "attachmentBlobs": {digest: base64.b64encode(content).decode()}})
        self.made.add(revision["revision"])
        self.ops["attach"] += 1

    def edit(self, document):
        heads = current_heads(document)
        live = [key for key, revs in heads.items() if key.startswith("item:")
                and any(r["data"] is not None for r in revs)]
        if not live:
            return self.add()
        key = self.rng.choice(sorted(live))
        base = next(r for r in heads[key] if r["data"] is not None)
        data = copy.deepcopy(base["data"])
        data["title"] = "%s, edited on %s (%d)" % (data.get("title", "")[:40], self.name,
                                                   self.counter)
        data["modifiedUtc"] = now_utc()
        revision = {"revision": str(uuid.uuid4()), "key": key,
                    "parents": sorted(r["revision"] for r in heads[key]),
                    "modifiedUtc": data["modifiedUtc"], "data": data}
        document = dict(document, revisions=document["revisions"] + [revision])
        self.import_document(document)
        self.made.add(revision["revision"])
        self.counter += 1
        self.ops["edit"] += 1

    def delete(self, document):
        heads = current_heads(document)
        live = sorted(key for key, revs in heads.items() if key.startswith("item:")
                      and len(revs) == 1 and revs[0]["data"] is not None)
        if not live:
            return self.add()
        self.cli("delete", self.rng.choice(live))
        self.ops["delete"] += 1

    def change(self):
        kind = self.rng.choices(["add", "edit", "delete", "attach"], [4, 4, 2, 2])[0]
        if kind == "add":
            self.add()
        elif kind == "attach":
            self.attach()
        else:
            document = self.notebook()
            (self.edit if kind == "edit" else self.delete)(document)

    def start_sync(self):
        self.syncs += 1
        return subprocess.Popen([CLI, "sync"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, env=self.env)

    def finish_sync(self, process):
        _, err = process.communicate()
        message = err.strip()
        if process.returncode == 0:
            return True
        if message in TRANSIENT:
            self.transient.append((message, time.monotonic()))
        else:
            self.failures.append(message)
        return False

    def sync(self):
        return self.finish_sync(self.start_sync())

    def record_made(self):
        for revision in self.notebook()["revisions"]:
            self.made.add(revision["revision"])


def current_heads(document):
    by_key = {}
    for revision in document["revisions"]:
        by_key.setdefault(revision["key"], []).append(revision)
    heads = {}
    for key, revisions in by_key.items():
        named = {p for r in revisions for p in r["parents"]}
        heads[key] = [r for r in revisions if r["revision"] not in named]
    return heads


def packet_order(local, remote):
    """For every packet that arrived in `local`'s folder from the other device (it appeared in
    `remote`'s folder first): whether Syncthing delivered its data file before its ready marker,
    and by how much the data file came later when it did not."""
    before, after, gaps = 0, 0, []
    for name, seen in local.seen.items():
        if not name.startswith("pm-ready-") or remote.seen.get(name, seen) >= seen:
            continue
        data = local.seen.get("pm-data-" + name[len("pm-ready-"):])
        if data is None:
            continue
        if data <= seen:
            before += 1
        else:
            after += 1
            gaps.append(data - seen)
    return before, after, gaps


def main():
    rng = random.Random(SEED)
    root = tempfile.mkdtemp(prefix="pelmora-syncthing-")
    started = time.monotonic()
    a_st, b_st = Syncthing("a", root), Syncthing("b", root)
    a_st.configure(b_st)
    b_st.configure(a_st)
    watchers = [Watcher(a_st.folder), Watcher(b_st.folder)]
    try:
        for s in (a_st, b_st):
            s.start()
        for s in (a_st, b_st):
            s.wait_up()
        end = time.monotonic() + 60
        while not (a_st.connected(b_st) and b_st.connected(a_st)):
            if time.monotonic() > end:
                raise RuntimeError("the two Syncthing instances did not connect")
            time.sleep(0.2)
        for w in watchers:
            w.start()

        a = Device("a", root, a_st, random.Random(rng.random()))
        b = Device("b", root, b_st, random.Random(rng.random()))
        for _ in range(3):
            a.add()
            b.add()
        a.cli("connect", a_st.folder)
        # The second device joins the workspace once its folder holds the first one's marker;
        # joining earlier would make a second workspace.
        end = time.monotonic() + 60
        a_st.scan()
        while "pelmora-workspace.json" not in os.listdir(b_st.folder):
            if time.monotonic() > end:
                raise RuntimeError("the workspace marker did not arrive")
            time.sleep(0.1)
        b.cli("connect", b_st.folder)

        for round_ in range(ROUNDS):
            for device in rng.sample([a, b], 2):
                for _ in range(rng.randint(1, 3)):
                    device.change()
            if rng.random() < 0.5:
                # Both at once, each while the other's packets are on their way.
                processes = [(d, d.start_sync()) for d in (a, b)]
                for device, process in processes:
                    device.finish_sync(process)
            else:
                for device in rng.sample([a, b], 2):
                    device.sync()
                    time.sleep(rng.uniform(0, 0.6))
            if rng.random() < 0.3:
                rng.choice([a_st, b_st]).scan()

        for device in (a, b):
            device.record_made()
        # Settle: Syncthing in step, then a sync on each side, until nothing changes.
        converged = False
        for _ in range(20):
            if not in_sync(a_st, b_st):
                continue
            a.sync()
            if not in_sync(a_st, b_st):
                continue
            b.sync()
            if not in_sync(a_st, b_st):
                continue
            a.sync()
            b.sync()
            if not in_sync(a_st, b_st):
                continue
            if a.sync() and b.sync() and a.notebook() == b.notebook() and in_sync(a_st, b_st):
                converged = True
                break
    finally:
        for w in watchers:
            w.running = False
        for s in (a_st, b_st):
            s.stop()

    failures = []
    final_a, final_b = a.notebook(), b.notebook()
    if not converged or final_a != final_b:
        failures.append("the two notebooks did not converge")
    ids = {r["revision"] for r in final_a["revisions"]}
    lost = (a.made | b.made) - ids
    if lost:
        failures.append("%d revisions were lost: %s" % (len(lost), sorted(lost)[:5]))
    for device in (a, b):
        if device.failures:
            failures.append("%s: failures that are not transient: %s"
                            % (device.name, sorted(set(device.failures))))
    conflicts = watchers[0].conflicts | watchers[1].conflicts
    if conflicts:
        failures.append("Syncthing made conflict copies: %s" % sorted(conflicts))

    check = a.cli("check", os.path.join(root, "export-a.json")).stdout.strip()
    order = [packet_order(watchers[0], watchers[1]), packet_order(watchers[1], watchers[0])]
    before = sum(o[0] for o in order)
    after = sum(o[1] for o in order)
    gaps = [g for o in order for g in o[2]]
    transient = a.transient + b.transient
    print("seed %d, %d rounds in %.1f s" % (SEED, ROUNDS, time.monotonic() - started))
    for device in (a, b):
        print("device %s: %s, %d syncs, %d transient failures (%s)" % (
            device.name, ", ".join("%d %s" % (n, k) for k, n in device.ops.items()),
            device.syncs, len(device.transient),
            ", ".join(sorted({m.split(": ", 1)[1] for m, _ in device.transient})) or "none"))
    print("final notebook on both: %s" % check)
    print("packets delivered by Syncthing: %d data file before its ready marker, %d after it"
          % (before, after))
    if gaps:
        print("  data file later than its marker by %.2f s at most, %.2f s on average"
              % (max(gaps), sum(gaps) / len(gaps)))
    print("  an automatic retry %.0f s after a transient failure finds the data in %d of %d cases"
          % (RETRY_DELAY, sum(1 for g in gaps if g < RETRY_DELAY), len(gaps)))
    print("conflict copies: %d" % len(conflicts))
    if failures:
        for failure in failures:
            print("FAIL: " + failure)
        print("kept for inspection: " + root)
        return 1
    shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
