"""A pyftpdlib FTP server for tests that speaks explicit TLS only, and its throw-away certificate.

  tls_ftp_server.py make-cert CERT KEY
      writes a self-signed certificate for 127.0.0.1 (it is its own CA) and its key
  tls_ftp_server.py serve HOST PORT ROOT USER PASSWORD CERT KEY
      serves ROOT to USER; a login or a transfer without TLS is refused
"""
import logging
import sys


def make_cert(cert_file, key_file):
    from OpenSSL import crypto

    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.set_version(2)
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(1)
    cert.gmtime_adj_notBefore(-3600)
    cert.gmtime_adj_notAfter(24 * 3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
        crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1"),
    ])
    cert.sign(key, "sha256")
    with open(cert_file, "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
    with open(key_file, "wb") as f:
        f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))


def serve(host, port, root, user, password, cert_file, key_file):
    from OpenSSL import SSL
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer

    class DataHandler(TLS_DTPHandler):
        # libcurl starts the TLS handshake of a passive data connection as soon as it is made,
        # before the transfer command; pyftpdlib would take that early ClientHello for a hang-up.
        def readable(self):
            if getattr(self, "_ssl_accepting", False):
                return True
            return super().readable()

    logging.basicConfig(level=logging.INFO, stream=sys.stderr)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = TLS_FTPHandler
    context = SSL.Context(SSL.SSLv23_METHOD)
    context.use_certificate_chain_file(cert_file)
    context.use_privatekey_file(key_file)
    # Data connections resume the control connection's TLS session, which needs a context id.
    context.set_session_id(b"zentor-tests")
    handler.ssl_context = context
    handler.dtp_handler = DataHandler
    handler.authorizer = authorizer
    handler.tls_control_required = True
    handler.tls_data_required = True
    server = FTPServer((host, int(port)), handler)
    server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make-cert":
        make_cert(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 9 and sys.argv[1] == "serve":
        serve(*sys.argv[2:9])
    else:
        sys.exit(__doc__)
