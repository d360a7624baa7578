#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An independent reading and writing of the diary envelope, for interoperability tests.

  diary_interop.py open PASSWORD_FILE ENVELOPE_FILE        prints the decrypted plaintext
  diary_interop.py seal PASSWORD_FILE ENTRY_ID PLAINTEXT_FILE   prints a new envelope (JSON)

Passwords are read from files so that they never appear in a process listing.
"""
import base64
import json
import os
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

LABEL = b"pelmora-diary-v1:"
ITERATIONS = 600000


def derive(password: bytes, salt: bytes) -> bytes:
    kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=ITERATIONS)
    return kdf.derive(password)


def read(path: str) -> bytes:
    with open(path, "rb") as f:
        return f.read()


def open_envelope(password: bytes, envelope: dict) -> bytes:
    assert envelope["version"] == 1
    assert envelope["algorithm"] == "AES-256-GCM"
    assert envelope["kdf"] == "PBKDF2-HMAC-SHA256"
    assert envelope["iterations"] == ITERATIONS
    key = derive(password, base64.b64decode(envelope["salt"], validate=True))
    nonce = base64.b64decode(envelope["nonce"], validate=True)
    tag = base64.b64decode(envelope["mac"], validate=True)
    ciphertext = base64.b64decode(envelope["ciphertext"], validate=True)
    aad = LABEL + envelope["entryId"].encode("utf-8")
    return AESGCM(key).decrypt(nonce, ciphertext + tag, aad)


def seal(password: bytes, entry_id: str, plaintext: bytes) -> dict:
    salt = os.urandom(16)
    nonce = os.urandom(12)
    sealed = AESGCM(derive(password, salt)).encrypt(
        nonce, plaintext, LABEL + entry_id.encode("utf-8"))
    b64 = lambda b: base64.b64encode(b).decode("ascii")
    return {
        "version": 1,
        "algorithm": "AES-256-GCM",
        "kdf": "PBKDF2-HMAC-SHA256",
        "iterations": ITERATIONS,
        "entryId": entry_id,
        "salt": b64(salt),
        "nonce": b64(nonce),
        "mac": b64(sealed[-16:]),
        "ciphertext": b64(sealed[:-16]),
    }


def main(argv):
    if len(argv) == 4 and argv[1] == "open":
        sys.stdout.buffer.write(open_envelope(read(argv[2]), json.loads(read(argv[3]))))
        return 0
    if len(argv) == 5 and argv[1] == "seal":
        json.dump(seal(read(argv[2]), argv[3], read(argv[4])), sys.stdout)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
