#!/usr/bin/python3
"""Writes the hand-made seed inputs of each fuzz target into corpus/<target>/.

Each seed is a small, well-formed example of the format (plus a few damaged ones), laid out
the way the target reads its input. Run again after changing a target's input layout."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# Host reports as the host sends them.
STANDARD = b"1PM001  0 03:25 1"
DASHED = b"1PM006-AB  0 03:25 1"
EXTENDED = b"1PM002  0 03:25 1[1][MUSIC][Song Title][Artist Name]"
EXT_ALT = b"1PJ001  0 00:30 2[1][JINGLE][Station ID][]"
ERROR = b"1PM003  5 03:25 1"
INFO = [b"1I01001" + b"1", b"1I02007C:\\DCS\\", b"1I03016STUDIO-A  ONAIR ", b"1I04002" + b"12"]
SERVER = [b"2alice: hello", b"3alice\tbob\t", b"4bob: private", b"5DNew listing", b"5lLive",
          b"5SDisk full", b"6" + STANDARD, b"9", b"7odd"]

# Packet framer: shape byte (0 host, 1 encoder), read size byte, then the line.
put("fuzz_packet_framer", "host", b"\x00\x05\x1b" + STANDARD + b"\r\x1b" + INFO[0] + b"\r")
put("fuzz_packet_framer", "host-lost-end", b"\x00\x01\x1b1PM001  0\x1b" + EXTENDED + b"\r")
put("fuzz_packet_framer", "encoder", b"\x01\x03OK\rNO\r\r\nPASSWORD:\r")

# Host messages: path byte (0 serial, 1 text lines), then packets or lines.
put("fuzz_host_messages", "serial-reports",
    b"\x00" + b"".join(b"\x1b" + r + b"\r" for r in [STANDARD, DASHED, EXTENDED, EXT_ALT, ERROR] + INFO))
put("fuzz_host_messages", "serial-transfers", b"\x00\x1b1F20\r\x1b1F21LOGS\\0305.LOG\r\x1b1Y99x\r")
put("fuzz_host_messages", "text-lines", b"\x01" + b"\n".join(SERVER))
put("fuzz_host_messages", "text-reports", b"\x01" + b"\n".join(b"6" + r for r in [STANDARD, EXTENDED, ERROR]))


def inventory_record(cart, desc):
    r = bytearray(55)
    r[0:len(cart)] = cart
    r[9:9 + len(desc)] = desc
    return bytes(r)


put("fuzz_inventory", "sorted", b"".join(inventory_record(c, d) for c, d in
                                         [(b"A001", b"First Song"), (b"B002", b"Second"), (b"M001", b"Music One"),
                                          (b"ZZ99", b"Last")]))
put("fuzz_inventory", "lower-and-short", inventory_record(b"a1", b"short cart") + inventory_record(b"****", b"none")
    + b"partial")


def short_string(text, size=256):
    b = bytearray(size)
    b[0] = len(text)
    b[1:1 + len(text)] = text
    return bytes(b)


def dir_listing(base, records, version=100):
    head = struct.pack("<i", version) + short_string(base)
    out = head
    for path, name, days, size in records:
        out += short_string(path) + short_string(name) + struct.pack("<d", days) + struct.pack("<q", size)
    return out


RECS = [(b"C:\\DCS\\", b"CMINVZZ.DAT", 41703.5, 5500), (b"C:\\DCS\\LOGS\\", b"0305.LOG", 41703.25, 1234),
        (b"C:\\DCS\\AUDIT\\", b"0305.ADT", 41703.0, 99), (b"C:\\DCS\\AUDIO\\", b"M001.DAF", 41000.999, 3000000)]
put("fuzz_dirinfo", "listing", dir_listing(b"C:\\DCS\\", RECS))
put("fuzz_dirinfo", "climbing", dir_listing(b"C:\\DCS\\", [(b"C:\\", b"..\\..\\etc\\passwd", 1.0, 1),
                                                          (b"/etc/", b"shadow", -5.0, -1)]))
put("fuzz_dirinfo", "wrong-version", dir_listing(b"C:\\DCS\\", RECS[:1], 99))

# Music import: choice byte (format in the low two bits, 4 = append), then the file.
ccc = b"".join(b"  xx@" + c.ljust(4) + b"01" + a.ljust(37) + t + b"\r\n" for c, a, t in
               [(b"M001", b"Artist One", b"Song One"), (b"M002", b"Artist Two", b"Song Two")])
put("fuzz_music_import", "ccc-selector", b"\x00" + ccc)
put("fuzz_music_import", "ccc-musicmaster-append", b"\x05" + ccc)


def powergold(flag, title, artist, cart):
    r = bytearray(1024)
    r[0:4] = struct.pack("<i", flag)
    for at, text in ((4, title), (45, artist), (168, cart)):
        r[at] = len(text)
        r[at + 1:at + 1 + len(text)] = text
    return bytes(r)


put("fuzz_music_import", "powergold", b"\x02" + powergold(1, b"Song One", b"Artist One", b"M001")
    + powergold(0, b"Deleted", b"Nobody", b"M009"))


def velkit(songs, ident=b"Music Data File Version 1", version=1):
    head = bytearray(256)
    head[0:4] = struct.pack("<i", version)
    head[4:4 + len(ident)] = ident
    out = bytes(head)
    for cart, title, artist in songs:
        r = bytearray(218)
        r[0:len(cart)] = cart
        r[8:8 + len(title)] = title
        r[78:78 + len(artist)] = artist
        out += bytes(r)
    return out


put("fuzz_music_import", "velkit", b"\x03" + velkit([(b"A001", b"Song One", b"Artist One"),
                                                     (b"B00234", b"Song Two", b"Artist Two")]))
put("fuzz_music_import", "velkit-bad-ident", b"\x03" + velkit([], b"Something Else"))

# As-run reader: six zero-ended fields for the writer, then an as-run file.
fields = b"\x00".join([b"M001", b"MUSIC", b"MusicDB", b"OK", b"Song Title", b"Artist Name"]) + b"\x00"
line = (b"2014-03-05 13:05:09.045 " + b"M001".ljust(5) + b"MUSIC".ljust(26) + b"MusicDB".ljust(11)
        + b"OK".ljust(11) + b"Song Title".ljust(71) + b"Artist Name".ljust(71))
assert len(line) == 219
put("fuzz_asrun_reader", "day", fields + line + b"\r\n" + line.replace(b"OK ", b"Failed ") + b"\r\n")
put("fuzz_asrun_reader", "odd-lines", "M\u00e9\x00Caf\u00e9\x00\x00\t\x00\u20ac\x00x\x00".encode() + b"  short\n\n\r\n"
    + line[:100] + b"\n" + line + b"tail beyond")

# INI: section, key and value (zero-ended), four bytes of a number, then the file.
ini = (b"; Zentor settings\r\n[General]\r\nAsRunKeepDays=31\r\n\r\n[Serial]\r\nMonCh1=True\r\n"
       b"Quoted=\" padded \"\r\n[FTP]\r\nPassword=x\r\n")
put("fuzz_ini", "settings", b"Serial\x00MonCh2\x00True\x00\x00\x00\x00\x07" + ini)
put("fuzz_ini", "new-section", b"Outputs\x00Name\x00 two blanks \x00\xff\xff\xff\xff" + ini)
put("fuzz_ini", "binary", b"General\x00Key\x00'quoted'\x00\x00\x00\x01\x00\x00\x01\x02[x\r\n=\r\n")

# FTP replies: password letters (zero-ended), then pieces of (kind, length, bytes).
def piece(kind, data):
    return bytes([kind, len(data)]) + data


put("fuzz_ftp_replies", "login", b"SECRET\x00" + piece(0, b"  Trying 127.0.0.1:21...\n")
    + piece(0, b"Connected to 127.0.0.1\n") + piece(1, b"220 pyftpdlib ready.\r\n") + piece(2, b"USER zentor")
    + piece(1, b"331 Username ok") + piece(1, b", send password.\r\n") + piece(2, b"PASS SECRET")
    + piece(1, b"230 Login successful.\r\n") + piece(2, b"QUIT") + piece(1, b"221 Goodbye.\r\n"))
put("fuzz_ftp_replies", "multiline", b"PW\x00" + piece(1, b"230-Welcome\r\n230-PW is not shown\r\n230 OK\r\n")
    + piece(1, b"530 Login incorrect.\r\n"))

# RDS replies: model byte, then the bytes from the encoder.
put("fuzz_rds_replies", "ok", b"\x01OK\r")
put("fuzz_rds_replies", "password", b"\x02PASSWORD:\r\nOK\r")
put("fuzz_rds_replies", "error", b"\x05NO!-/\r")
put("fuzz_rds_replies", "data", b"\x08RT=Song Title\rPS=STATION\r")
