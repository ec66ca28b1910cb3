# Floods the link with ARP traffic that must not count as an answer about
# TARGET: replies about other addresses, requests that name TARGET as their
# sender, and replies about TARGET for another protocol type.
# Usage: arpflood.py IFACE TARGET_IP SCANNER_IP
import socket
import struct
import sys
import time

iface, target, scanner = sys.argv[1], sys.argv[2], sys.argv[3]
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
s.bind((iface, 0))
own = s.getsockname()[4][:6]
bcast = b"\xff" * 6
net = target.rsplit(".", 1)[0]


def arp(op, sender_ip, target_ip, proto=0x0800):
    body = struct.pack("!HHBBH", 1, proto, 6, 4, op) + own + socket.inet_aton(sender_ip) + b"\0" * 6 + \
        socket.inet_aton(target_ip)
    return bcast + own + b"\x08\x06" + body


frames = [arp(2, f"{net}.{h}", scanner) for h in range(100, 140)]
frames += [arp(1, target, scanner), arp(2, target, scanner, proto=0x86DD)]
while True:
    for f in frames:
        s.send(f)
    time.sleep(0.001)
