# Exits 0 when the host answers a unicast PTR query for name on UDP 5353.
import socket
import struct
import sys

host, name = sys.argv[1], sys.argv[2]
q = struct.pack(">HHHHHH", 0x4242, 0, 1, 0, 0, 0)
q += b"".join(bytes([len(p)]) + p.encode() for p in name.split(".")) + b"\0" + struct.pack(">HH", 12, 1)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(0.5)
s.sendto(q, (host, 5353))
try:
    data, _ = s.recvfrom(2048)
except OSError:
    sys.exit(1)
sys.exit(0 if len(data) > 12 and data[7] > 0 else 1)
