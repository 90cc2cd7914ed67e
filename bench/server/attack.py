#!/usr/bin/env python3
"""Attack figures for quillmere-server, on loopback only, bounded in count and time.

    bench/server/attack.py BUILD/server/quillmere-server [--only NAME ...]

Starts the server itself on a fresh SQLite database in a temporary folder (default
settings, except where a figure says otherwise) and prints one table per figure:

  slow-idle  a normal client's latency while 1000 slow-header and 1000 idle
             connections are open (each attacker connection from its own 127.x address)
  memory     the server's peak resident memory (VmHWM) under 32 byte-range, 32
             chunked-body and 32 many-header attackers
  enumerate  unknown-userId answers a second for an attacker guessing userIds from
             5000 source addresses, and whether a normal client is still served

Every attacker stops by itself; the server is stopped with SIGTERM at the end and the
time the stop took is printed.
"""

import argparse
import asyncio
import base64
import json
import os
import random
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

PORT = 18400


def raise_fd_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def loopback(index, block):
    """The index-th address of 127.block.0.0/16 (never 127.0.0.1)."""
    return f"127.{block}.{(index >> 8) & 255}.{(index & 255) or 1}" if index < 65000 else "127.0.0.2"


def form(fields):
    params = base64.b64encode(json.dumps(fields, separators=(",", ":")).encode()).decode()
    return "params=" + urllib.parse.quote(params, safe="")


def request(endpoint, fields, close=False):
    body = form(fields)
    return (f"POST /tournament/{endpoint} HTTP/1.1\r\nHost: bench\r\n"
            f"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: {len(body)}\r\n"
            + ("Connection: close\r\n" if close else "") + "\r\n" + body).encode()


async def read_answer(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1])
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    body = await reader.readexactly(length)
    return status, body


class Server:
    def __init__(self, binary, settings):
        self.folder = tempfile.mkdtemp(prefix="qm-attack-")
        with open(os.path.join(self.folder, "settings.json"), "w") as f:
            json.dump(settings, f)
        self.log = open(os.path.join(self.folder, "server.log"), "w")
        self.process = subprocess.Popen(
            [binary, "--listen", f"127.0.0.1:{PORT}", "--db", f"sqlite:{self.folder}/q.db",
             "--settings", os.path.join(self.folder, "settings.json"), "--log-level", "warn"],
            stdout=self.log, stderr=subprocess.STDOUT)
        for _ in range(300):
            try:
                with socket.create_connection(("127.0.0.1", PORT), timeout=0.2) as s:
                    s.sendall(b"GET /healthz HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n")
                    if s.recv(100).startswith(b"HTTP/1.1 200"):
                        return
            except OSError:
                time.sleep(0.05)
        raise SystemExit("the server did not start; see " + self.log.name)

    def peak_kb(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def rss_kb(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        start = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        finally:
            self.log.close()
        took = time.monotonic() - start
        shutil.rmtree(self.folder, ignore_errors=True)
        return took


async def join(device):
    reader, writer = await asyncio.open_connection("127.0.0.1", PORT)
    writer.write(request("join_tournament", {"level": 1, "avatar": 3, "device_id": device}, close=True))
    status, body = await read_answer(reader)
    writer.close()
    answer = json.loads(body)
    return answer["user_data"]["userId"], answer["tournament_data"]["tournamentId"]


def blocking_latencies(user, tournament, count, pace=0.0):
    """`count` get_leaderboard requests on one kept-alive connection, from a thread of
    its own (so the attackers' event loop does not delay it); latencies in ms. Gives up
    after 20 failures (a request unanswered in 3 s is one)."""
    latencies, failed = [], 0
    sock = None
    payload = request("get_leaderboard", {"userId": user, "tournamentId": tournament, "range_from": 0})
    while len(latencies) + failed < count and failed < 20:
        try:
            if sock is None:
                sock = socket.create_connection(("127.0.0.1", PORT), timeout=3)
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            start = time.perf_counter()
            sock.sendall(payload)
            data = b""
            while b"\r\n\r\n" not in data:
                got = sock.recv(65536)
                if not got:
                    raise ConnectionError("closed")
                data += got
            head, _, rest = data.partition(b"\r\n\r\n")
            length = int(head.lower().split(b"content-length:")[1].split(b"\r\n")[0])
            while len(rest) < length:
                got = sock.recv(65536)
                if not got:
                    raise ConnectionError("closed")
                rest += got
            latencies.append((time.perf_counter() - start) * 1000)
            if not head.startswith(b"HTTP/1.1 200"):
                failed += 1
            if pace:
                time.sleep(pace)
        except (OSError, ConnectionError, IndexError, ValueError):
            failed += 1
            if sock is not None:
                sock.close()
            sock = None
    if sock is not None:
        sock.close()
    return latencies, failed


async def normal_latencies(user, tournament, count, pace=0.0):
    return await asyncio.to_thread(blocking_latencies, user, tournament, count, pace)


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p))]


async def open_many(count, block, first=b""):
    connections = []
    for i in range(count):
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", PORT, local_addr=(loopback(i + 1, block), 0))
        except OSError:
            continue
        if first:
            writer.write(first)
        connections.append((reader, writer))
    return connections


async def drip(connections, seconds):
    """One more header byte on every slow connection every 200 ms."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for _, writer in connections:
            if not writer.is_closing():
                writer.write(b"a")
        await asyncio.sleep(0.2)


async def figure_slow_idle(binary):
    server = Server(binary, {"rateLimitPerSecond": 1e6, "rateLimitBurst": 1e6, "accessLog": False})
    rows = []
    try:
        user, tournament = await join("attack-normal")
        await normal_latencies(user, tournament, 500)  # warm-up
        base, _ = await normal_latencies(user, tournament, 2000)
        slow = await open_many(1000, 1, b"POST /tournament/join_tournament HTTP/1.1\r\nX-Slow: ")
        idle = await open_many(1000, 2)
        dripping = asyncio.ensure_future(drip(slow, 8))
        await asyncio.sleep(0.5)
        under, failed = await normal_latencies(user, tournament, 2000)
        open_now = sum(1 for _, w in slow + idle if not w.is_closing())
        dripping.cancel()
        rows.append(("no attackers", len(base), percentile(base, 0.5), percentile(base, 0.99), 0))
        rows.append((f"{len(slow)} slow + {len(idle)} idle", len(under), percentile(under, 0.5),
                     percentile(under, 0.99), failed))
        for _, writer in slow + idle:
            writer.close()
    finally:
        took = server.stop()
    print("\n## Normal client (get_leaderboard, one kept-alive connection) while attackers hold connections\n")
    print("| attackers | requests | p50 ms | p99 ms | failed |")
    print("|---|---|---|---|---|")
    for name, n, p50, p99, failed in rows:
        print(f"| {name} | {n} | {p50:.2f} | {p99:.2f} | {failed} |")
    print(f"\nSIGTERM to exit: {took:.2f} s" if took is not None else "\nSIGTERM: did not exit in 30 s")


async def attacker(make, seconds, block, index):
    """Repeats one attack from its own address until `seconds` pass; never reads answers fast."""
    end = time.monotonic() + seconds
    sent = 0
    while time.monotonic() < end:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", PORT,
                                                           local_addr=(loopback(index + 1, block), 0))
        except OSError:
            await asyncio.sleep(0.1)
            continue
        try:
            for chunk in make():
                writer.write(chunk)
                await asyncio.wait_for(writer.drain(), 2)
                sent += len(chunk)
            await asyncio.sleep(0.5)  # a slow reader: the answer waits in the server
            await asyncio.wait_for(reader.read(1024), 2)
        except (asyncio.TimeoutError, ConnectionError, OSError):
            pass
        writer.close()
    return sent


def range_attack():
    ranges = ",".join(["0-1"] * 1500)
    yield f"GET /remote_config HTTP/1.1\r\nHost: b\r\nRange: bytes={ranges}\r\n\r\n".encode()


def chunked_attack():
    yield (b"POST /tournament/join_tournament HTTP/1.1\r\nHost: b\r\nTransfer-Encoding: chunked\r\n\r\n"
           b"10000000\r\n")
    for _ in range(64):
        yield b"A" * 65536


def header_attack():
    yield b"GET /healthz HTTP/1.1\r\n"
    line = b"".join(b"X-%d: v\r\n" % i for i in range(2000))
    for _ in range(100):  # 200,000 headers
        yield line
    yield b"\r\n"


async def figure_memory(binary):
    server = Server(binary, {"accessLog": False})
    rows = []
    try:
        rows.append(("idle server", server.peak_kb(), 0))
        for name, make in (("32 byte-range requests, slow readers", range_attack),
                           ("32 chunked bodies of 256 MB declared", chunked_attack),
                           ("32 heads of 200,000 headers", header_attack)):
            sent = await asyncio.gather(*[attacker(make, 6, 3, i) for i in range(32)])
            rows.append((name, server.peak_kb(), sum(sent)))
        # A normal request still answers.
        user, _ = await join("after-memory")
        rows.append((f"(normal join afterwards: userId {user})", server.peak_kb(), 0))
    finally:
        server.stop()
    print("\n## Server peak memory (VmHWM) under memory attacks, 6 s each, in this order\n")
    print("| after | peak MB | attacker bytes sent |")
    print("|---|---|---|")
    for name, kb, sent in rows:
        print(f"| {name} | {kb / 1024:.1f} | {sent / 1e6:.1f} MB |")


async def figure_enumerate(binary, addresses=5000, seconds=20, workers=400):
    seconds = int(os.environ.get("ENUMERATE_SECONDS", seconds))
    # Default abuse limits: 20 requests/s per address, the shared unknown-userId budget.
    server = Server(binary, {"accessLog": False})
    counts = {"unknown": 0, "found": 0, "slowed": 0, "other": 0}
    try:
        user, tournament = await join("enumerate-normal")
        stop_at = time.monotonic() + seconds
        next_address = [0]

        async def guesser():
            while time.monotonic() < stop_at:
                index = next_address[0] % addresses
                next_address[0] += 1
                try:
                    reader, writer = await asyncio.open_connection(
                        "127.0.0.1", PORT, local_addr=(loopback(index + 1, 4 + index // 60000), 0))
                except OSError:
                    await asyncio.sleep(0.05)
                    continue
                try:
                    # Keep guessing from this address until it is refused.
                    while time.monotonic() < stop_at:
                        guess = random.randint(1, 2**31 - 1)
                        writer.write(request("refresh_tournament_rank", {"userId": guess, "tournamentId": tournament}))
                        status, body = await asyncio.wait_for(read_answer(reader), 5)
                        code = json.loads(body)["result_packet"]["status"]
                        if code == 10:
                            counts["unknown"] += 1
                        elif code == 0:
                            counts["found"] += 1
                        elif code == 30:
                            counts["slowed"] += 1
                            break
                        else:
                            counts["other"] += 1
                except (asyncio.TimeoutError, asyncio.IncompleteReadError, ConnectionError, OSError):
                    pass
                writer.close()

        started = time.monotonic()
        tasks = [asyncio.ensure_future(guesser()) for _ in range(workers)]
        # A normal player within the per-address rate limit, for most of the attack.
        normal, normal_failed = await normal_latencies(user, tournament, int(seconds * 8), 0.1)
        await asyncio.gather(*tasks)
        elapsed = time.monotonic() - started
    finally:
        server.stop()
    print(f"\n## Guessing userIds from {addresses} addresses for {seconds} s ({workers} connections at once)\n")
    print("| unknown-userId answers/s | refused as rate limited/s | normal client p99 ms | normal client failed |")
    print("|---|---|---|---|")
    print(f"| {counts['unknown'] / elapsed:.0f} | {counts['slowed'] / elapsed:.0f} | "
          f"{percentile(normal, 0.99):.2f} | {normal_failed} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("server", help="path to quillmere-server")
    parser.add_argument("--only", nargs="*", choices=["slow-idle", "memory", "enumerate"])
    args = parser.parse_args()
    raise_fd_limit()
    chosen = args.only or ["slow-idle", "memory", "enumerate"]
    for name, run in (("slow-idle", figure_slow_idle), ("memory", figure_memory), ("enumerate", figure_enumerate)):
        if name in chosen:
            asyncio.run(run(os.path.abspath(args.server)))


if __name__ == "__main__":
    sys.exit(main())
