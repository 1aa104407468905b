# A local SMTP server for the mail tests: TLS from the start, AUTH LOGIN/PLAIN
# with one account, and every accepted message written as JSON into a folder.
# usage: smtp_peer.py CERT KEY USER PASSWORD OUTDIR tls|starttls [BEHAVIOUR]
# It listens on a port the system gives it and says "ready PORT" on standard output.
# BEHAVIOUR: "trickle" answers the end of a message with a line every half second and
# never finishes; "slow:SECONDS" takes that long before it accepts each message.
import asyncio
import base64
import email
import email.header
import email.policy
import json
import os
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

cert, key, user, password, outdir, security = sys.argv[1:7]


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
            and auth_data.password.decode() == password:
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


behaviour = sys.argv[7] if len(sys.argv) > 7 else ''


class Keep:
    count = 0

    async def handle_DATA(self, server, session, envelope):
        if behaviour == 'trickle':
            while True:
                await server.push('250-still working')
                await asyncio.sleep(0.5)
        if behaviour.startswith('slow:'):
            await asyncio.sleep(float(behaviour[5:]))
        raw = envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        body = None
        files = []
        for part in msg.walk():
            if part.is_multipart():
                continue
            name = part.get_filename()
            if name is None and body is None and part.get_content_type() == 'text/plain':
                body = part.get_content()
            elif name is not None:
                files.append({'name': name,
                              'bytes': base64.b64encode(part.get_payload(decode=True)).decode()})
        Keep.count += 1
        record = {
            'mail_from': envelope.mail_from,
            'rcpt_tos': envelope.rcpt_tos,
            'authenticated': session.authenticated,
            'headers': [[k, str(v)] for k, v in msg.items()],
            'raw_headers': [[k, ''.join(v.splitlines())] for k, v in email.message_from_bytes(raw).items()],
            'header_lines': [line.decode('latin-1') for line in raw.split(b'\r\n\r\n', 1)[0].split(b'\r\n')],
            # Decoded as RFC 2047 reads it: the blanks between two encoded words are no text.
            'rfc2047_headers': [[k, str(email.header.make_header(email.header.decode_header(''.join(v.splitlines()))))]
                                for k, v in email.message_from_bytes(raw).items()],
            'body': body,
            'attachments': files,
        }
        path = os.path.join(outdir, '%03d.json' % Keep.count)
        with open(path + '.tmp', 'w') as f:
            json.dump(record, f)
        os.rename(path + '.tmp', path)
        return '250 OK'


class OnOwnSocket(Controller):
    """Serves on a socket this process bound before its port is told to anyone: no other
    process can take the port between its choice and its use."""

    def __init__(self, handler, sock, **kwargs):
        super().__init__(handler, hostname='127.0.0.1', port=sock.getsockname()[1], **kwargs)
        self.sock = sock

    def _create_server(self):
        return self.loop.create_server(self._factory_invoker, sock=self.sock, ssl=self.ssl_context)


listening = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listening.bind(('127.0.0.1', 0))  # the system's choice, held from here on

context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
if security == 'starttls':
    # Plain greeting; nothing but STARTTLS until the connection is encrypted.
    controller = OnOwnSocket(Keep(), listening, tls_context=context, require_starttls=True,
                             authenticator=authenticator, auth_require_tls=True)
else:
    controller = OnOwnSocket(Keep(), listening, ssl_context=context, authenticator=authenticator,
                             auth_require_tls=False)
controller.start()
print('ready %d' % controller.port, flush=True)
try:
    sys.stdin.read()
finally:
    controller.stop()
