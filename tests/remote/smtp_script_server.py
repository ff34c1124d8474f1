#!/usr/bin/env python3
"""A scripted SMTP server for the mail class's tests: one client, default answers that accept a normal dialogue,
answers replaced per command word (--refuse WORD=REPLY), plain, TLS at once or STARTTLS. Once it listens it writes
"READY <port>" as a line to its standard output, so the test waits for that line and not for a time; when the client
has gone it writes what it was told to --transcript (JSON) and ends."""
import argparse
import json
import socket
import ssl
import sys

# Only a net for a test that died without ending its server: the test itself never waits for this.
ORPHAN_LIMIT_SECONDS = 600


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--transcript', required=True)
    parser.add_argument('--mode', choices=['plain', 'tls', 'starttls'], default='plain')
    parser.add_argument('--cert')
    parser.add_argument('--key')
    parser.add_argument('--refuse', action='append', default=[])
    args = parser.parse_args()
    refusals = dict(item.split('=', 1) for item in args.refuse)
    context = None
    if args.mode != 'plain':
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(('127.0.0.1', 0))
    listener.listen(1)
    listener.settimeout(ORPHAN_LIMIT_SECONDS)
    sys.stdout.write('READY %d\n' % listener.getsockname()[1])
    sys.stdout.flush()
    conn, _ = listener.accept()
    conn.settimeout(ORPHAN_LIMIT_SECONDS)
    if args.mode == 'tls':
        conn = context.wrap_socket(conn, server_side=True)
    transcript = {'commands': [], 'data': '', 'encryptedCommands': []}
    state = {'encrypted': args.mode == 'tls'}
    buffer = b''

    def read_line():
        nonlocal buffer
        while b'\r\n' not in buffer:
            chunk = conn.recv(4096)
            if not chunk:
                return None
            buffer += chunk
        line, buffer = buffer.split(b'\r\n', 1)
        return line.decode('utf-8', 'replace')

    def reply(text):
        conn.sendall(text.encode() + b'\r\n')

    try:
        reply('220 scripted ready')
        expecting_login = 0
        while True:
            line = read_line()
            if line is None:
                break
            transcript['commands'].append(line)
            if state['encrypted']:
                transcript['encryptedCommands'].append(line)
            word = line.split(' ')[0].upper() if not expecting_login else 'LOGIN%d' % expecting_login
            if word in refusals:
                reply(refusals[word])
                expecting_login = 0
                continue
            if expecting_login == 1:
                expecting_login = 2
                reply('334 UGFzc3dvcmQ6')
            elif expecting_login == 2:
                expecting_login = 0
                reply('235 2.7.0 accepted')
            elif word == 'EHLO':
                offers = ['250-scripted', '250-AUTH LOGIN']
                if args.mode == 'starttls' and not state['encrypted']:
                    offers.append('250-STARTTLS')
                offers.append('250 8BITMIME')
                reply('\r\n'.join(offers))
            elif word == 'STARTTLS':
                reply('220 go ahead')
                conn = context.wrap_socket(conn, server_side=True)
                state['encrypted'] = True
                buffer = b''
            elif word == 'AUTH':
                expecting_login = 1
                reply('334 VXNlcm5hbWU6')
            elif word == 'DATA':
                reply('354 end with a dot line')
                lines = []
                while True:
                    data_line = read_line()
                    if data_line is None or data_line == '.':
                        break
                    lines.append(data_line)
                transcript['data'] = '\r\n'.join(lines)
                reply(refusals.get('BODY', '250 2.0.0 Ok queued'))
            elif word == 'QUIT':
                reply('221 bye')
                break
            else:
                reply('250 ok')
    except (OSError, ssl.SSLError) as error:
        transcript['error'] = str(error)
    with open(args.transcript, 'w') as f:
        json.dump(transcript, f)


if __name__ == '__main__':
    main()
