# SPDX-License-Identifier: GPL-2.0-or-later
"""A display that accepts connections and never answers, for the start-up tests.

  silent_display.py FILE

Listens on 127.0.0.1 at the first free X11 TCP port from 6100 on (display number = port - 6000),
writes "127.0.0.1:N" to FILE once listening, then accepts every connection and holds it open,
reading and discarding what the client sends, until killed.
"""
import os
import selectors
import socket
import sys

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
for n in range(100, 900):
    try:
        listener.bind(("127.0.0.1", 6000 + n))
        break
    except OSError:
        continue
else:
    sys.exit("silent_display: no free port")
listener.listen(16)
tmp = sys.argv[1] + ".tmp"
with open(tmp, "w") as f:
    f.write(f"127.0.0.1:{n}\n")
os.rename(tmp, sys.argv[1])

sel = selectors.DefaultSelector()
sel.register(listener, selectors.EVENT_READ)
while True:
    for key, _ in sel.select():
        if key.fileobj is listener:
            conn, _ = listener.accept()
            sel.register(conn, selectors.EVENT_READ)
        elif not key.fileobj.recv(4096):
            sel.unregister(key.fileobj)
            key.fileobj.close()
