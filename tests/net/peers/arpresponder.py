# Answers ARP requests for IP by a script, in place of the kernel (run it in a
# namespace whose kernel ignores ARP: arp_ignore=8). Requests for IP from
# other MACs are numbered from 1 as they arrive; each rule that names a
# request's number answers it, unicast to the asker's MAC and address.
# Touches READY once it listens; logs every request and answer to stdout.
# SIGUSR1 starts afresh: answers not yet sent are dropped, the next request is
# number 1 again, and READY is touched again.
#
# Usage: arpresponder.py IFACE IP READY RULE...
#   RULE     WHICH[:OPTION]...
#   WHICH    N (the Nth request), N- (the Nth and every later one), N-M, N/K (every Kth from the Nth)
#   OPTION   delay=MS      answer MS milliseconds after the request came in (0)
#            copies=C      send the answer C times (1)
#            mac=MAC       answer from MAC instead of the interface's own
#            mac=each      answer from a MAC of its own each time: 00:16:3e:99:<request>:<copy>
import heapq
import select
import signal
import socket
import struct
import sys
import time

ETH_P_ARP = 0x0806
PACKET_OUTGOING = 4

iface, ip, ready = sys.argv[1], sys.argv[2], sys.argv[3]
own_ip = socket.inet_aton(ip)


def parse(rule):
    which, *options = rule.split(":")
    if "/" in which:
        first, step = (int(x) for x in which.split("/"))
        match = lambda n: n >= first and (n - first) % step == 0  # noqa: E731
    elif which.endswith("-"):
        first = int(which[:-1])
        match = lambda n: n >= first  # noqa: E731
    elif "-" in which:
        first, last = (int(x) for x in which.split("-"))
        match = lambda n: first <= n <= last  # noqa: E731
    else:
        only = int(which)
        match = lambda n: n == only  # noqa: E731
    settings = {"delay": "0", "copies": "1", "mac": ""}
    for option in options:
        key, value = option.split("=", 1)
        if key not in settings:
            sys.exit(f"unknown option {key}")
        settings[key] = value
    return match, int(settings["delay"]) / 1000.0, int(settings["copies"]), settings["mac"]


rules = [parse(r) for r in sys.argv[4:]]

s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ARP))
s.bind((iface, ETH_P_ARP))
own_mac = s.getsockname()[4][:6]
start = time.monotonic()


def stamp():
    return f"{(time.monotonic() - start) * 1000:8.1f} ms"


def answer_mac(setting, number, copy):
    if setting == "each":
        return bytes([0x00, 0x16, 0x3E, 0x99, number & 0xFF, copy & 0xFF])
    if setting:
        return bytes.fromhex(setting.replace(":", ""))
    return own_mac




class Afresh(Exception):
    pass


def afresh(signum, frame):
    raise Afresh()


pending = []  # (due, sequence, frame, note)
sequence = 0
requests = 0
signal.signal(signal.SIGUSR1, afresh)
open(ready, "w").close()
while True:
    try:
        timeout = max(0.0, pending[0][0] - time.monotonic()) if pending else None
        readable, _, _ = select.select([s], [], [], timeout)
        while pending and pending[0][0] <= time.monotonic():
            _, _, frame, note = heapq.heappop(pending)
            s.send(frame)
            print(f"{stamp()} {note}", flush=True)
        if not readable:
            continue
        data, address = s.recvfrom(2048)
        if address[2] == PACKET_OUTGOING or len(data) < 42:
            continue
        htype, ptype, hlen, plen, op = struct.unpack("!HHBBH", data[14:22])
        sha, spa, tpa = data[22:28], data[28:32], data[38:42]
        if (htype, ptype, hlen, plen, op) != (1, 0x0800, 6, 4, 1) or tpa != own_ip or sha == own_mac:
            continue
        requests += 1
        arrived = time.monotonic()
        print(f"{stamp()} request {requests} from {sha.hex(':')} {socket.inet_ntoa(spa)}", flush=True)
        for match, delay, copies, mac_setting in rules:
            if not match(requests):
                continue
            for copy in range(copies):
                mac = answer_mac(mac_setting, requests, copy)
                body = struct.pack("!HHBBH", 1, 0x0800, 6, 4, 2) + mac + own_ip + sha + spa
                frame = sha + mac + struct.pack("!H", ETH_P_ARP) + body
                sequence += 1
                note = f"answer {requests} copy {copy + 1} from {mac.hex(':')}"
                heapq.heappush(pending, (arrived + delay, sequence, frame, note))
    except Afresh:
        pending.clear()
        requests = 0
        print(f"{stamp()} afresh", flush=True)
        open(ready, "w").close()
