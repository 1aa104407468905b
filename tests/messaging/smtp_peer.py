# A local SMTP server for the mail tests: TLS from the start, AUTH LOGIN/PLAIN
# with one account, and every accepted message written as JSON into a folder.
# usage: smtp_peer.py PORT CERT KEY USER PASSWORD OUTDIR tls|starttls [BEHAVIOUR]
# BEHAVIOUR: "trickle" answers the end of a message with a line every half second and
# never finishes; "slow:SECONDS" takes that long before it accepts each message.
import asyncio
import base64
import email
import email.header
import email.policy
import json
import os
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, cert, key, user, password, outdir = sys.argv[1:7]


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
            and auth_data.password.decode() == password:
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


behaviour = sys.argv[8] if len(sys.argv) > 8 else ''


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


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
if len(sys.argv) > 7 and sys.argv[7] == 'starttls':
    # Plain greeting; nothing but STARTTLS until the connection is encrypted.
    controller = Controller(Keep(), hostname='127.0.0.1', port=int(port), tls_context=context,
                            require_starttls=True, authenticator=authenticator, auth_require_tls=True)
else:
    controller = Controller(Keep(), hostname='127.0.0.1', port=int(port), ssl_context=context,
                            authenticator=authenticator, auth_require_tls=False)
controller.start()
print('ready', flush=True)
try:
    sys.stdin.read()
finally:
    controller.stop()
