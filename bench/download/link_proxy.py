#!/usr/bin/env python3
"""A player's link in front of a loopback server, for the download benchmark.

    link_proxy.py UPSTREAM_PORT BYTES_PER_SECOND PORT_FILE

Listens on a free loopback port (written to PORT_FILE once listening) and
forwards every connection to 127.0.0.1:UPSTREAM_PORT. All answers share one
token bucket of BYTES_PER_SECOND, as the connections of a player share one
line. nginx's limit_rate cannot stand in for it: it is per request and lets
each request's first second of data through at once, so files smaller than
the rate are not slowed at all.
"""
import asyncio
import sys
import time

CHUNK = 16 * 1024


class Link:
    def __init__(self, rate):
        self.rate = rate
        self.next_free = time.monotonic()

    async def send(self, size):
        # The line is busy until next_free; this chunk goes out after it.
        now = time.monotonic()
        start = max(now, self.next_free)
        self.next_free = start + size / self.rate
        delay = self.next_free - now
        if delay > 0:
            await asyncio.sleep(delay)


async def pump(reader, writer, link):
    try:
        while True:
            data = await reader.read(CHUNK)
            if not data:
                break
            if link:
                await link.send(len(data))
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        try:
            writer.close()
        except Exception:
            pass


async def main():
    upstream_port, rate, port_file = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    link = Link(rate)

    async def serve(client_reader, client_writer):
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", upstream_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, up_writer, None),
                             pump(up_reader, client_writer, link))

    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    with open(port_file, "w") as f:
        f.write("%d\n" % server.sockets[0].getsockname()[1])
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
