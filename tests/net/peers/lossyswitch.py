# A learning Ethernet switch in user space whose ports lose and delay frames,
# for labs of a lossy or slow link (the kernel here may have no qdisc that
# does it). Every frame is dropped and delayed on its own, once as it enters
# the switch by the port it came in on and once for each port it leaves by,
# with one seeded random stream, so a run's draws repeat for the same frames.
# Frames wait in one bounded queue: a frame that finds it full is dropped.
#
# Usage: lossyswitch.py [--seed N] [--queue FRAMES] [--trace IP=IFACE]... PORT...
#   PORT is IFACE[:LOSS[:DELAY_MS[:JITTER_MS]]] for both directions, or
#   IFACE:LOSS:DELAY_MS:JITTER_MS:OUT_LOSS:OUT_DELAY_MS:OUT_JITTER_MS with the
#   first three for frames coming in, the last three for frames going out.
#   LOSS is a fraction (0.4); a delay is DELAY_MS plus or minus up to JITTER_MS,
#   uniform, never below 0.
#   --trace prints each ARP frame and ICMP echo about IP (the asked or answering
#   address, the echo's source or destination) with what became of it on its
#   way in and on its way out: through IFACE, or from IFACE through the first
#   PORT, or to its unicast destination.
# Prints "ready" once every port is open; on SIGTERM or SIGINT prints its
# counts and ends.
import argparse
import heapq
import random
import select
import signal
import socket
import struct
import time

ETH_P_ALL = 0x0003
PACKET_OUTGOING = 4


class Leg:
    def __init__(self, loss, delay, jitter):
        self.loss, self.delay, self.jitter = loss, delay / 1000.0, jitter / 1000.0

    # The frame's delay in seconds on this leg, or None when it is lost.
    def draw(self, rng):
        if self.loss > 0 and rng.random() < self.loss:
            return None
        if self.jitter > 0:
            return max(0.0, self.delay + rng.uniform(-self.jitter, self.jitter))
        return self.delay


def parse_port(text):
    fields = text.split(":")
    name = fields[0]
    numbers = [float(f) for f in fields[1:]]
    if len(numbers) not in (0, 1, 2, 3, 6) or not name:
        raise SystemExit(f"bad port {text!r}")
    inward = (numbers[:3] + [0.0, 0.0, 0.0])[:3]
    outward = numbers[3:6] if len(numbers) == 6 else inward
    return name, Leg(*inward), Leg(*outward)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--queue", type=int, default=20000)
    parser.add_argument("--trace", action="append", default=[])
    parser.add_argument("ports", nargs="+")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    ports = []  # (name, socket, in leg, out leg)
    for text in args.ports:
        name, inward, outward = parse_port(text)
        s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        s.bind((name, ETH_P_ALL))
        s.setblocking(False)
        ports.append((name, s, inward, outward))
    by_fd = {p[1].fileno(): i for i, p in enumerate(ports)}
    names = [p[0] for p in ports]
    traced = {}  # IP (4 bytes) -> port index
    for entry in args.trace:
        ip, iface = entry.split("=")
        traced[socket.inet_aton(ip)] = names.index(iface)
    start = time.monotonic()
    poller = select.poll()
    for fd in by_fd:
        poller.register(fd, select.POLLIN)

    learned = {}  # source MAC -> port index
    queue = []  # (due, sequence, port index, frame)
    sequence = 0
    counts = {"in": 0, "lost": 0, "sent": 0, "full": 0, "send_failed": 0}
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    print("ready", flush=True)

    # What a traced frame is and the port of the address it is about, or None.
    def about(frame):
        kind = frame[12:14]
        if kind == b"\x08\x06" and len(frame) >= 42:
            op, sha, spa, tpa = struct.unpack("!H", frame[20:22])[0], frame[22:28], frame[28:32], frame[38:42]
            for ip in (tpa, spa) if op == 1 else (spa, tpa):
                if ip in traced:
                    text = (f"ARP who-has {socket.inet_ntoa(tpa)} tell {socket.inet_ntoa(spa)}" if op == 1 else
                            f"ARP {socket.inet_ntoa(spa)} is-at {sha.hex(':')} to {socket.inet_ntoa(tpa)}")
                    return text, traced[ip]
        elif kind == b"\x08\x00" and len(frame) >= 42 and frame[23] == 1:
            header = (frame[14] & 15) * 4
            icmp = frame[14 + header] if len(frame) > 14 + header else None
            src, dst = frame[26:30], frame[30:34]
            if icmp in (0, 8):
                for ip in (dst, src):
                    if ip in traced:
                        word = "request" if icmp == 8 else "reply"
                        return f"echo {word} {socket.inet_ntoa(src)} > {socket.inet_ntoa(dst)}", traced[ip]
        return None

    def forward(index, frame, now):
        nonlocal sequence
        counts["in"] += 1
        first = ports[index][2].draw(rng)
        trace = about(frame) if traced else None
        if trace:
            fate = "lost" if first is None else f"+{first * 1000:.0f}ms"
            print(f"{now - start:9.3f} {trace[0]} in {names[index]} {fate}", flush=False)
        if first is None:
            counts["lost"] += 1
            return
        source, dest = frame[6:12], frame[0:6]
        if not source[0] & 1:
            learned[source] = index
        if dest[0] & 1 or dest not in learned:
            targets = [i for i in range(len(ports)) if i != index]
        else:
            targets = [learned[dest]] if learned[dest] != index else []
        for target in targets:
            second = ports[target][3].draw(rng)
            # The way to the address's own port, or back from it to the first port.
            if trace and (len(targets) == 1 or target == (trace[1] if index != trace[1] else 0)):
                fate = "lost" if second is None else f"+{second * 1000:.0f}ms"
                print(f"{now - start:9.3f} {trace[0]} out {names[target]} {fate}", flush=False)
            if second is None:
                counts["lost"] += 1
                continue
            if len(queue) >= args.queue:
                counts["full"] += 1
                continue
            sequence += 1
            heapq.heappush(queue, (now + first + second, sequence, target, frame))

    while not stopping:
        now = time.monotonic()
        while queue and queue[0][0] <= now:
            _, _, target, frame = heapq.heappop(queue)
            try:
                ports[target][1].send(frame)
                counts["sent"] += 1
            except OSError:
                counts["send_failed"] += 1
        timeout = max(0, int((queue[0][0] - now) * 1000) + 1) if queue else 200
        try:
            ready = poller.poll(timeout)
        except InterruptedError:
            continue
        now = time.monotonic()
        for fd, _ in ready:
            index = by_fd[fd]
            s = ports[index][1]
            while True:
                try:
                    frame, address = s.recvfrom(65536)
                except BlockingIOError:
                    break
                except OSError:
                    break
                # What this socket sent itself shows up again as outgoing.
                if address[2] != PACKET_OUTGOING:
                    forward(index, frame, now)
    print("counts " + " ".join(f"{k}={v}" for k, v in counts.items()), flush=True)


if __name__ == "__main__":
    main()
