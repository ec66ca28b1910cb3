# Listens on UDP 137 and never answers; touches the marker file when a
# request arrives, so that a test knows the probe is waiting for its reply.
import socket
import sys

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 137))
while True:
    s.recvfrom(2048)
    open(sys.argv[1], "w").close()
