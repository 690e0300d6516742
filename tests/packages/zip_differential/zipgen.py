"""Hand-made zip archives for the differential check: a few clean archives, each written byte by
byte (no zip library, so that every field can hold whatever a case wants), and variations of
them that change one field, or a few, at a time.

`archive(seed, index)` gives the same (kind, bytes) for the same pair on every machine: the first
indices are the clean archives and the named shapes, the rest draw a clean archive and one to
three variations from a generator seeded with both numbers."""

import random
import struct
import unicodedata
import zlib

SIG_LOCAL, SIG_CENTRAL, SIG_END = 0x04034B50, 0x02014B50, 0x06054B50
SIG_Z64_END, SIG_Z64_LOCATOR, SIG_DESCRIPTOR = 0x06064B50, 0x07064B50, 0x08074B50
SAT32, SAT16, MASK64 = 0xFFFFFFFF, 0xFFFF, (1 << 64) - 1
UNIX, DOS = 3, 0


def deflate(data, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def crc(data):
    return zlib.crc32(data) & SAT32


def extra_record(tag, body):
    return struct.pack("<HH", tag, len(body)) + body


def unicode_path(raw, unicode, version=1, crc_of=None):
    return extra_record(0x7075, struct.pack("<BI", version, crc(raw if crc_of is None else crc_of)) + unicode)


class Entry:
    """One entry of an archive; every field may be set to anything before the archive is written."""

    def __init__(self, name, data=b"", method=8, mode=0o100644, host=UNIX, folder=False):
        self.name = name if isinstance(name, bytes) else name.encode()
        self.local_name = None  # another name in the local header
        self.data = data
        self.method = method
        self.payload = None  # the stored bytes, when not the data packed by the method
        self.flags = 0
        self.local_flags = None
        self.version_made, self.host, self.version_needed = 20, host, 20
        self.time, self.date = 0x6000, 0x5A21
        self.crc = None
        self.size = None  # recorded sizes, when not those of the data
        self.csize = None
        self.local_values = None  # (crc, csize, size) of the local header, when not the central's
        self.descriptor = None  # None, "signed" or "unsigned"
        self.descriptor64 = None  # 64-bit sizes in the descriptor (default: the local header has zip64)
        self.descriptor_values = None  # (crc, csize, size) in the descriptor
        self.zip64 = ""  # "local", "central" or "both": zip64 fields with the sizes saturated
        self.zip64_offset = False  # the central record's offset saturated too
        self.local_extra = b""
        self.central_extra = b""
        self.comment = b""
        self.disk = 0
        self.internal = 0
        self.external = None
        self.mode = mode
        if folder:
            self.method, self.mode = 0, 0o40755
        self.after = b""  # bytes after the record (outside any structure)

    def stored(self):
        if self.payload is not None:
            return self.payload
        return deflate(self.data) if self.method == 8 else self.data

    def attributes(self):
        if self.external is not None:
            return self.external
        folder_bit = 0x10 if self.mode is not None and (self.mode & 0o170000) == 0o40000 else 0
        if self.host == UNIX and self.mode is not None:
            return (self.mode << 16) | folder_bit
        return folder_bit


class Archive:
    def __init__(self, entries, comment=b""):
        self.entries = entries
        self.comment = comment
        self.zip64_end = False  # a zip64 end record and its locator
        self.end = {}  # overrides of end-record fields
        self.z64 = {}  # overrides of zip64 end-record fields
        self.locator = {}  # overrides of locator fields
        self.z64_extensible = b""
        self.prefix = b""
        self.before_end = b""  # bytes between the directory (or zip64 records) and the end record
        self.trailing = b""
        self.cd_garbage = b""  # bytes inside the directory after the last record (counted in its size)
        self.patches = []  # (field name, value) written after everything else
        self.post = []  # functions of the whole bytes, applied last


class Written:
    """An archive's bytes and where each named field stands in them."""

    def __init__(self):
        self.out = bytearray()
        self.fields = {}

    def put(self, name, fmt, value):
        self.fields[name] = (len(self.out), struct.calcsize(fmt))
        # A value out of its field's range (a size one below zero) wraps as the field would.
        self.out += struct.pack(fmt, value & ((1 << (8 * struct.calcsize(fmt))) - 1))

    def raw(self, data):
        self.out += data


def put_shared(w, p, e, flags, values, name):
    """The fields a local and a central header both have, from the version needed to the name's length."""
    w.put(p + "version_needed", "<H", e.version_needed)
    w.put(p + "flags", "<H", flags)
    w.put(p + "method", "<H", e.method)
    w.put(p + "time", "<H", e.time)
    w.put(p + "date", "<H", e.date)
    for field, value in zip(("crc", "csize", "size"), values):
        w.put(p + field, "<I", value)
    w.put(p + "name_length", "<H", len(name))


def write(arch):
    w = Written()
    w.raw(arch.prefix)
    offsets = []
    for i, e in enumerate(arch.entries):
        offsets.append(len(w.out))
        stored = e.stored()
        data_crc = crc(e.data) if e.crc is None else e.crc
        csize = len(stored) if e.csize is None else e.csize
        size = len(e.data) if e.size is None else e.size
        flags = e.flags | (0x08 if e.descriptor else 0)
        lflags = flags if e.local_flags is None else e.local_flags
        lname = e.name if e.local_name is None else e.local_name
        lcrc, lcsize, lsize = (0, 0, 0) if e.descriptor else (data_crc, csize, size)
        if e.local_values is not None:
            lcrc, lcsize, lsize = e.local_values
        lextra = e.local_extra
        if e.zip64 in ("local", "both"):
            lextra = extra_record(1, struct.pack("<QQ", lsize & MASK64, lcsize & MASK64)) + lextra
            lcsize = lsize = SAT32
        p = f"local{i}."
        w.put(p + "signature", "<I", SIG_LOCAL)
        put_shared(w, p, e, lflags, (lcrc, lcsize, lsize), lname)
        w.put(p + "extra_length", "<H", len(lextra))
        w.raw(lname + lextra)
        w.raw(stored)
        if e.descriptor:
            wide = e.descriptor64 if e.descriptor64 is not None else e.zip64 in ("local", "both")
            dcrc, dcsize, dsize = (data_crc, csize, size) if e.descriptor_values is None else e.descriptor_values
            if e.descriptor == "signed":
                w.put(f"descriptor{i}.signature", "<I", SIG_DESCRIPTOR)
            w.put(f"descriptor{i}.crc", "<I", dcrc)
            w.put(f"descriptor{i}.csize", "<Q" if wide else "<I", dcsize)
            w.put(f"descriptor{i}.size", "<Q" if wide else "<I", dsize)
        w.raw(e.after)
    cd_start = len(w.out)
    for i, e in enumerate(arch.entries):
        stored = e.stored()
        data_crc = crc(e.data) if e.crc is None else e.crc
        csize = len(stored) if e.csize is None else e.csize
        size = len(e.data) if e.size is None else e.size
        offset = offsets[i] - len(arch.prefix) if arch.end.get("relative_offsets") else offsets[i]
        cextra = e.central_extra
        if e.zip64 in ("central", "both"):
            values = struct.pack("<QQ", size & MASK64, csize & MASK64) + (
                struct.pack("<Q", offset) if e.zip64_offset else b"")
            cextra = extra_record(1, values) + cextra
            csize = size = SAT32
            if e.zip64_offset:
                offset = SAT32
        p = f"central{i}."
        w.put(p + "signature", "<I", SIG_CENTRAL)
        w.put(p + "version_made", "<B", e.version_made)
        w.put(p + "host", "<B", e.host)
        put_shared(w, p, e, e.flags | (0x08 if e.descriptor else 0), (data_crc, csize, size), e.name)
        w.put(p + "extra_length", "<H", len(cextra))
        w.put(p + "comment_length", "<H", len(e.comment))
        w.put(p + "disk", "<H", e.disk)
        w.put(p + "internal", "<H", e.internal)
        w.put(p + "external", "<I", e.attributes())
        w.put(p + "offset", "<I", offset)
        w.raw(e.name + cextra + e.comment)
    w.raw(arch.cd_garbage)
    cd_size = len(w.out) - cd_start
    count = len(arch.entries)
    if arch.zip64_end:
        z64_at = len(w.out)
        z = arch.z64
        w.put("z64.signature", "<I", SIG_Z64_END)
        w.put("z64.record_size", "<Q", z.get("record_size", 44 + len(arch.z64_extensible)))
        w.put("z64.version_made", "<H", z.get("version_made", 45 | (UNIX << 8)))
        w.put("z64.version_needed", "<H", z.get("version_needed", 45))
        w.put("z64.disk", "<I", z.get("disk", 0))
        w.put("z64.cd_disk", "<I", z.get("cd_disk", 0))
        w.put("z64.count_disk", "<Q", z.get("count_disk", count))
        w.put("z64.count", "<Q", z.get("count", count))
        w.put("z64.cd_size", "<Q", z.get("cd_size", cd_size))
        w.put("z64.cd_offset", "<Q", z.get("cd_offset", cd_start))
        w.raw(arch.z64_extensible)
        loc = arch.locator
        w.put("locator.signature", "<I", SIG_Z64_LOCATOR)
        w.put("locator.disk", "<I", loc.get("disk", 0))
        w.put("locator.offset", "<Q", loc.get("offset", z64_at))
        w.put("locator.total_disks", "<I", loc.get("total_disks", 1))
    w.raw(arch.before_end)
    end = arch.end
    saturate = arch.zip64_end and end.get("saturated", True)
    w.put("end.signature", "<I", SIG_END)
    w.put("end.disk", "<H", end.get("disk", 0))
    w.put("end.cd_disk", "<H", end.get("cd_disk", 0))
    w.put("end.count_disk", "<H", end.get("count_disk", SAT16 if saturate else count))
    w.put("end.count", "<H", end.get("count", SAT16 if saturate else count))
    w.put("end.cd_size", "<I", end.get("cd_size", SAT32 if saturate else cd_size))
    w.put("end.cd_offset", "<I", end.get("cd_offset", SAT32 if saturate else cd_start))
    w.put("end.comment_length", "<H", end.get("comment_length", len(arch.comment)))
    w.raw(arch.comment)
    w.raw(arch.trailing)
    for name, value in arch.patches:
        if name not in w.fields:  # a later variation took the record away
            continue
        at, width = w.fields[name]
        w.out[at : at + width] = (value & ((1 << (8 * width)) - 1)).to_bytes(width, "little")
    data = bytes(w.out)
    for f in arch.post:
        data = f(data)
    return data, w.fields


# --- contents -------------------------------------------------------------------------------

def text(rng, n):
    words = [b"alpha", b"orvix", b"vantorel", b"client", b"data", b"\n", b"zip", b"asset", b"0123456789"]
    return b" ".join(rng.choice(words) for _ in range(n))


def noise(rng, n):
    return bytes(rng.randrange(256) for _ in range(n))


def cp437(raw):
    return raw.decode("cp437").encode()


# --- clean archives ---------------------------------------------------------------------------

def plain_files(rng, method):
    return [
        Entry("bin/", folder=True),
        Entry("bin/run", b"#!/bin/sh\necho run\n" + text(rng, 20), method, mode=0o100755),
        Entry("data/readme.txt", text(rng, rng.randrange(5, 200)), method),
        Entry("data/empty.txt", b"", 0 if method == 0 else rng.choice([0, 8])),
        # Not starting with "/": taken for a link target (an entry's mode varied), it names no
        # place outside.
        Entry("data/blob.bin", b"B" + noise(rng, rng.randrange(0, 300)), method),
        Entry("data/nested/", folder=True),
    ]


def base_stored(rng):
    return Archive(plain_files(rng, 0))


def base_deflated(rng):
    return Archive(plain_files(rng, 8))


def with_descriptors(rng, method, form, stored_too=True):
    a = Archive(plain_files(rng, method))
    for e in a.entries:
        if stored_too or e.method == 8:
            e.descriptor = form
    return a


def base_descriptor_signed(rng):
    return with_descriptors(rng, 8, "signed")


def base_descriptor_unsigned(rng):
    # Deflated entries only: a stored entry's end cannot be found by a reader that streams when
    # its descriptor has no signature.
    return with_descriptors(rng, 8, "unsigned", stored_too=False)


def base_stored_descriptor(rng):
    # As bsdtar writes with compression=store: every entry, folders too, followed by a descriptor.
    return with_descriptors(rng, 0, "signed")


def base_zip64(rng):
    a = Archive(plain_files(rng, 8))
    for e in a.entries:
        e.zip64 = "both"
        e.version_needed = 45
    a.zip64_end = True
    return a


def base_zip64_descriptor(rng):
    a = Archive(plain_files(rng, 8))
    for e in a.entries:
        e.descriptor = "signed"
        e.zip64 = "local"
        e.version_needed = 45
    a.zip64_end = rng.random() < 0.5
    return a


def base_unicode_path(rng):
    raw = b"data/caf\x82.txt"
    a = Archive(plain_files(rng, 8))
    e = Entry(raw, text(rng, 30))
    e.host = DOS
    e.local_extra = e.central_extra = unicode_path(raw, "data/café.txt".encode())
    a.entries.append(e)
    return a


def base_utf8(rng):
    a = Archive(plain_files(rng, 8))
    for name in ["data/café.txt", "data/日本語/ファイル.txt", "data/ü/"]:
        e = Entry(name, b"" if name.endswith("/") else text(rng, 10), folder=name.endswith("/"))
        e.flags |= 0x800
        a.entries.append(e)
    return a


def base_code_page(rng):
    a = Archive(plain_files(rng, 8))
    e = Entry(b"data/na\x8Bve.txt", text(rng, 10), host=DOS)  # cp437: "naïve"
    a.entries.append(e)
    return a


def base_comments(rng):
    a = Archive(plain_files(rng, 8), comment=b"release 1.2.3 built by the pipeline")
    for e in a.entries[1:3]:
        e.comment = b"entry comment " + text(rng, 3)
    return a


def base_links(rng):
    a = Archive(plain_files(rng, 8))
    a.entries += [
        Entry("bin/readme", b"../data/readme.txt", mode=0o120777),
        Entry("bin/tool", b"run", 0, mode=0o120777),
        Entry("data/setup.exe", b"MZ" + noise(rng, 38), host=DOS),
        Entry("bin/private", text(rng, 5), mode=0o100600),
    ]
    a.entries[-2].external = 0x20
    return a


BASES = [
    ("stored", base_stored),
    ("deflated", base_deflated),
    ("descriptor-signed", base_descriptor_signed),
    ("descriptor-unsigned", base_descriptor_unsigned),
    ("stored-descriptor", base_stored_descriptor),
    ("zip64", base_zip64),
    ("zip64-descriptor", base_zip64_descriptor),
    ("unicode-path", base_unicode_path),
    ("utf8-names", base_utf8),
    ("comments", base_comments),
    ("links", base_links),
]


# --- variations -------------------------------------------------------------------------------
# Each takes the archive and a generator, changes the archive and returns the kind it made
# (grouping in the report) with a detail; None when it does not apply to this archive.

def files_of(a):
    return [e for e in a.entries if not e.name.endswith(b"/") and (e.mode or 0) & 0o170000 != 0o120000]


def pick_file(a, rng):
    files = files_of(a)
    return rng.choice(files) if files else None


def add_beside(a, rng, name, data=None, flags=0):
    e = Entry(name, text(rng, 8) if data is None else data, rng.choice([0, 8]))
    e.flags |= flags
    a.entries.insert(rng.randrange(len(a.entries) + 1), e)
    return e


NAME_FORMS = {
    "backslash": lambda n: n.replace(b"/", b"\\"),
    "drive": lambda n: b"c:" + n,
    "drive-slash": lambda n: b"C:/" + n,
    "drive-backslash": lambda n: b"c:\\" + n,
    "dot-slash": lambda n: b"./" + n,
    "inner-dot": lambda n: n.replace(b"/", b"/./", 1),
    "double-slash": lambda n: n.replace(b"/", b"//", 1),
    "leading-slash": lambda n: b"/" + n,
    "dotdot-inside": lambda n: b"x/../" + n,
    "dotdot-out": lambda n: b"../" + n,
    "dotdot-deep": lambda n: n + b"/../../../x",
    "trailing-dot": lambda n: n + b"/.",
    "trailing-slash": lambda n: n + b"/",
    "nul-inside": lambda n: n[:3] + b"\0" + n[3:],
    "nul-end": lambda n: n + b"\0.exe",
    "non-utf8": lambda n: n + b"\xff\xfe",
    "cp437-high": lambda n: n + b"\x82\x8a",
    "control": lambda n: n + b"\n\x01",
    "space-end": lambda n: n + b" ",
    "upper-case": lambda n: n.upper(),
    "long-part": lambda n: n + b"y" * 300,
    "empty": lambda n: b"",
    "dot": lambda n: b".",
    "dotdot": lambda n: b"..",
    "nfd": lambda n: unicodedata.normalize("NFD", "é").encode() + n,
    "nfc": lambda n: unicodedata.normalize("NFC", "é").encode() + n,
    "colon-inside": lambda n: n.replace(b"/", b"/c:", 1),
    "tilde": lambda n: b"~/" + n,
}


def vary_name(a, rng):
    """One entry renamed to a form of its name (in both headers)."""
    e = pick_file(a, rng)
    if not e:
        return None
    form = rng.choice(sorted(NAME_FORMS))
    e.name = NAME_FORMS[form](e.name)
    if rng.random() < 0.3:
        e.flags ^= 0x800
        form += "+flag11"
    return "name:" + form, e.name


def vary_name_beside(a, rng):
    """A second entry under a form of an existing name, with other bytes: a duplicate spelling."""
    e = pick_file(a, rng)
    if not e:
        return None
    form = rng.choice(sorted(NAME_FORMS))
    add_beside(a, rng, NAME_FORMS[form](e.name))
    return "name-beside:" + form, e.name


def vary_duplicate(a, rng):
    e = pick_file(a, rng)
    if not e:
        return None
    how = rng.choice(["same", "folder-and-file", "file-under-file", "case"])
    if how == "same":
        add_beside(a, rng, e.name)
    elif how == "folder-and-file":
        a.entries.append(Entry(e.name + b"/", folder=True))
    elif how == "file-under-file":
        a.entries.append(Entry(e.name + b"/inner", b"inner"))
    else:
        add_beside(a, rng, e.name.swapcase())
    return "name-duplicate:" + how, e.name


def vary_code_page_pair(a, rng):
    """A name without flag 11 whose code-page reading is the UTF-8 name of another entry."""
    raw = b"data/caf\x82-" + str(rng.randrange(100)).encode() + b".txt"
    add_beside(a, rng, raw)
    add_beside(a, rng, cp437(raw), flags=0x800)
    return "name-code-page-pair", raw


def vary_normal_forms(a, rng):
    """One name with an accent composed (NFC) beside its decomposed (NFD) spelling: two byte
    strings, one name to a reader that composes."""
    e = pick_file(a, rng)
    if not e:
        return None
    stem = e.name.rsplit(b"/", 1)
    word = "café-" + str(rng.randrange(100))
    names = [unicodedata.normalize(form, word).encode() for form in ("NFC", "NFD")]
    prefix = stem[0] + b"/" if len(stem) == 2 else b""
    flags = 0x800 if rng.random() < 0.5 else 0
    for name in names:
        add_beside(a, rng, prefix + name, flags=flags)
    return "name-normal-forms" + ("+flag11" if flags else ""), prefix + names[0]


def vary_non_utf8(a, rng):
    e = pick_file(a, rng)
    if not e:
        return None
    e.name = e.name + bytes([rng.choice([0x80, 0xC0, 0xE9, 0xFF, 0xED])]) + b"x"
    flag = rng.random() < 0.5
    if flag:
        e.flags |= 0x800
    return "name-non-utf8" + ("+flag11" if flag else ""), e.name


def vary_unicode_path(a, rng):
    e = pick_file(a, rng)
    if not e:
        return None
    how = rng.choice(["e-shape", "wrong-crc", "version2", "on-utf8-raw", "same-as-raw", "local-only",
                      "central-only", "two-fields", "invalid-utf8", "leaves", "empty", "short", "with-flag11",
                      "differs-between-headers", "backslash"])
    raw = e.name + b"\x82"
    uni = cp437(raw)
    field = unicode_path(raw, uni)
    e.name = raw
    if how == "e-shape":
        e.flags |= 0x800
    elif how == "wrong-crc":
        field = unicode_path(raw, uni, crc_of=b"other")
    elif how == "version2":
        field = unicode_path(raw, uni, version=2)
    elif how == "on-utf8-raw":
        e.name = raw[:-1]
        field = unicode_path(e.name, e.name + b"-renamed")
    elif how == "same-as-raw":
        e.name = raw[:-1]
        field = unicode_path(e.name, e.name)
    elif how == "two-fields":
        field = field + unicode_path(raw, uni + b"2")
    elif how == "invalid-utf8":
        field = unicode_path(raw, b"bad\xff")
    elif how == "leaves":
        field = unicode_path(raw, b"../" + uni)
    elif how == "empty":
        field = unicode_path(raw, b"")
    elif how == "short":
        field = extra_record(0x7075, b"\x01\x00")
    elif how == "with-flag11":
        e.flags |= 0x800
        e.name = raw[:-1] + "é".encode()
        field = unicode_path(e.name, e.name[:-2] + b"e")
    elif how == "backslash":
        field = unicode_path(raw, uni.replace(b"/", b"\\"))
    if how == "local-only":
        e.local_extra += field
    elif how == "central-only":
        e.central_extra += field
    elif how == "differs-between-headers":
        e.local_extra += field
        e.central_extra += unicode_path(raw, uni + b"x")
    else:
        e.local_extra += field
        e.central_extra += field
    return "unicode-path:" + how, e.name


def vary_extra(a, rng):
    e = rng.choice(a.entries)
    how = rng.choice(["overlong", "trailing-bytes", "unknown-id", "zero-length", "zip64-unneeded", "zip64-short",
                      "zip64-long", "timestamp", "unix-ids", "huge", "unicode-comment", "zip64-twice",
                      "overlong-short-by-1", "header-only"])
    where = rng.choice(["local", "central", "both"])
    if how == "overlong":  # (f): a record declaring more bytes than the field holds
        field = struct.pack("<HH", 0xCAFE, 40) + b"abcd"
    elif how == "overlong-short-by-1":
        field = struct.pack("<HH", 0x5455, 5) + b"\x01\x00\x00\x00"
    elif how == "trailing-bytes":
        field = noise(rng, rng.randrange(1, 4))
    elif how == "header-only":
        field = struct.pack("<H", 0x5455)
    elif how == "unknown-id":
        field = extra_record(rng.randrange(0x8000, 0xFFFF), noise(rng, rng.randrange(0, 20)))
    elif how == "zero-length":
        field = extra_record(rng.choice([0x0000, 0x9999, 0x7075, 0x0001]), b"")
    elif how == "zip64-unneeded":
        field = extra_record(1, struct.pack("<QQ", len(e.data), len(e.stored())))
    elif how == "zip64-short":
        field = extra_record(1, b"\x00\x00\x00\x00")
    elif how == "zip64-long":
        field = extra_record(1, struct.pack("<QQQI", len(e.data), len(e.stored()), 0, 0))
    elif how == "zip64-twice":
        field = extra_record(1, struct.pack("<QQ", 1, 1))
        e.zip64 = "both"
    elif how == "timestamp":
        field = extra_record(0x5455, b"\x03" + struct.pack("<II", 1700000000, 1700000000))
    elif how == "unix-ids":
        field = extra_record(0x7875, b"\x01\x04" + struct.pack("<I", 1000) + b"\x04" + struct.pack("<I", 1000))
    elif how == "unicode-comment":
        field = extra_record(0x6375, b"\x01" + struct.pack("<I", 0) + b"comment")
    else:
        field = extra_record(0x9901, noise(rng, 60000))
    if where in ("local", "both"):
        e.local_extra += field
    if where in ("central", "both"):
        e.central_extra += field
    return "extra:" + how + "@" + where, e.name


def vary_flag(a, rng):
    e = rng.choice(a.entries)
    bit = rng.randrange(16)
    where = rng.choice(["both", "both", "local", "central"])
    if where == "both":
        if bit == 3:
            e.descriptor = None if e.descriptor else rng.choice(["signed", "unsigned"])
        else:
            e.flags ^= 1 << bit
    elif where == "local":
        e.local_flags = (e.flags | (8 if e.descriptor else 0)) ^ (1 << bit)
    else:
        e.flags ^= 1 << bit
        e.local_flags = e.flags ^ (1 << bit) | (8 if e.descriptor else 0)
    return f"flag:bit{bit}@{where}", e.name


def vary_descriptor(a, rng):
    e = rng.choice(a.entries)
    how = rng.choice(["add-signed", "add-unsigned", "wide", "narrow", "wrong-crc", "wrong-size", "bytes-without-flag",
                      "local-sizes-known", "local-sizes-wrong", "twice", "wide-local-zip64"])
    data_crc, csize, size = crc(e.data), len(e.stored()), len(e.data)
    if how == "add-signed":
        e.descriptor = "signed"
    elif how == "add-unsigned":
        e.descriptor = "unsigned"
    elif how == "wide":
        e.descriptor = e.descriptor or "signed"
        e.descriptor64 = True
    elif how == "narrow":
        e.descriptor = e.descriptor or "signed"
        e.zip64 = "local"
        e.descriptor64 = False
    elif how == "wide-local-zip64":
        e.descriptor = e.descriptor or "signed"
        e.zip64 = "both"
    elif how == "wrong-crc":
        e.descriptor = e.descriptor or "signed"
        e.descriptor_values = (data_crc ^ 1, csize, size)
    elif how == "wrong-size":
        e.descriptor = e.descriptor or "signed"
        e.descriptor_values = (data_crc, csize + 1, size)
    elif how == "bytes-without-flag":
        e.descriptor = None
        e.after = struct.pack("<IIII", SIG_DESCRIPTOR, data_crc, csize, size)
    elif how == "local-sizes-known":
        e.descriptor = e.descriptor or "signed"
        e.local_values = (data_crc, csize, size)
    elif how == "local-sizes-wrong":
        e.descriptor = e.descriptor or "signed"
        e.local_values = (data_crc, csize + 3, size + 3)
    else:
        e.descriptor = e.descriptor or "signed"
        e.after = struct.pack("<IIII", SIG_DESCRIPTOR, data_crc, csize, size)
    return "descriptor:" + how, e.name


def hidden_descriptor(a, rng, form=None):
    """(c): a stored entry with bit 3 whose data holds, after a few bytes, a descriptor of those
    bytes and then a whole local record of another file."""
    form = form or rng.choice(["signed32", "signed64", "unsigned32"])
    head = text(rng, rng.randrange(1, 4))
    hidden_data = b"HIDDEN " + text(rng, 4)
    hidden_name = rng.choice([b"bin/run", b"data/readme.txt", b"data/hidden.txt"])
    if form == "signed64":
        desc = struct.pack("<IIQQ", SIG_DESCRIPTOR, crc(head), len(head), len(head))
    elif form == "signed32":
        desc = struct.pack("<IIII", SIG_DESCRIPTOR, crc(head), len(head), len(head))
    else:
        desc = struct.pack("<III", crc(head), len(head), len(head))
    hidden = struct.pack("<IHHHHHIIIHH", SIG_LOCAL, 20, 0, 0, 0, 0, crc(hidden_data), len(hidden_data),
                         len(hidden_data), len(hidden_name), 0) + hidden_name + hidden_data
    e = Entry("data/cover.bin", head + desc + hidden + text(rng, 2), 0)
    e.descriptor = "signed"
    if form == "signed64":
        e.zip64 = "local"
    a.entries.insert(rng.randrange(len(a.entries) + 1), e)
    return "descriptor-hidden:" + form, hidden_name


def vary_method(a, rng):
    e = rng.choice(files_of(a) or a.entries)
    how = rng.choice(["value", "swap", "damaged", "truncated", "trailing-bytes", "crc-wrong", "stored-sizes-differ",
                      "size-wrong", "size-zero", "empty-deflate"])
    if how == "value":
        e.method = rng.choice([1, 6, 9, 12, 14, 93, 95, 98, 99, 0xFFFF])
        e.payload = e.data
        how += str(e.method)
    elif how == "swap":
        e.payload = e.stored()
        e.method = 8 if e.method == 0 else 0
    elif how == "damaged":
        p = bytearray(deflate(e.data + b"x"))
        p[len(p) // 2] ^= 0x55
        e.method, e.payload = 8, bytes(p)
    elif how == "truncated":
        e.method, e.payload = 8, deflate(e.data + b"abcdef" * 20)[:-3]
        e.data = e.data + b"abcdef" * 20
    elif how == "trailing-bytes":
        e.method, e.payload = 8, deflate(e.data) + b"tail"
    elif how == "crc-wrong":
        e.crc = crc(e.data) ^ 0x100
    elif how == "stored-sizes-differ":
        e.method, e.payload, e.size = 0, e.data, len(e.data) + 1
    elif how == "size-wrong":
        e.size = len(e.data) + rng.choice([-1, 1, 1000])
    elif how == "size-zero":
        e.size = 0
    else:
        e.method, e.payload = 8, b"\x03\x00"
        e.data = b""
    return "method:" + how, e.name


def vary_attributes(a, rng):
    e = rng.choice(a.entries)
    how = rng.choice(["host", "external", "link-mode", "folder-mode", "folder-bit", "internal", "version-made",
                      "fifo-mode", "device-mode", "setuid", "no-mode", "host-dos-link"])
    if how == "host":
        e.host = rng.choice([0, 1, 2, 5, 6, 7, 10, 11, 13, 14, 16, 18, 19, 30, 255])
        if rng.random() < 0.5:
            e.external = (e.mode or 0o100644) << 16
        how += str(e.host)
    elif how == "external":
        e.external = rng.randrange(1 << 32)
    elif how == "link-mode":
        e.mode = 0o120777
        e.external = None
    elif how == "folder-mode":
        e.mode = 0o40755
        e.external = None
    elif how == "folder-bit":
        e.external = e.attributes() | 0x10
    elif how == "internal":
        e.internal = rng.randrange(1 << 16)
    elif how == "version-made":
        e.version_made = rng.choice([0, 10, 45, 63, 255])
    elif how == "fifo-mode":
        e.mode, e.external = 0o10644, None
    elif how == "device-mode":
        e.mode, e.external = rng.choice([0o20644, 0o60644, 0o140644]), None
    elif how == "setuid":
        e.mode, e.external = 0o104755, None
    elif how == "no-mode":
        e.external = 0
    else:
        e.host, e.external = DOS, 0o120777 << 16
    return "attributes:" + how, e.name


def vary_link(a, rng):
    how = rng.choice(["leaves", "absolute", "to-folder", "folder-then-write-through", "chain", "empty", "nul",
                      "non-utf8", "long", "dot", "self", "to-missing"])
    # The tools run as the user of the check, root on CI: no target names a place that exists
    # outside the folder, in case one of them writes through a link.
    targets = {"leaves": b"../../outside", "absolute": b"/nonexistent/orvix-zip-differential", "to-folder": b"../data", "chain": b"readme",
               "empty": b"", "nul": b"run\0x", "non-utf8": b"ru\xffn", "long": b"a/" * 2100 + b"run",
               "dot": b".", "self": b"self", "to-missing": b"nothing/here"}
    if how == "folder-then-write-through":
        a.entries.append(Entry("data/through", b"../bin", mode=0o120777))
        a.entries.append(Entry("data/through/planted", b"planted"))
        return "link:" + how, b"data/through"
    name = b"bin/self" if how == "self" else b"bin/link-" + how.encode()
    a.entries.append(Entry(name, targets[how], rng.choice([0, 8]), mode=0o120777))
    return "link:" + how, name


HEADER_VALUES = [0, 1, 2, 0xFF, 0xFFFF, SAT32, 0x7FFFFFFF]


def vary_field(a, rng):
    """Any field of any record set to another value, after the archive is written: the generic
    sweep over every header field."""
    _, fields = write(a)
    names = sorted(n for n in fields if not n.endswith(".signature") or rng.random() < 0.1)
    name = rng.choice(names)
    at = fields[name]
    width = at[1]
    choice = rng.random()
    if choice < 0.5:
        value = rng.choice(HEADER_VALUES)
    elif choice < 0.8:
        value = 1 << rng.randrange(8 * width)
    else:
        value = rng.randrange(1 << (8 * width))
    a.patches.append((name, value))
    kind = "".join(c for c in name if not c.isdigit())
    return "field:" + kind, f"{name}={value:#x}".encode()


def vary_field_pair(a, rng):
    """A field both headers of one entry carry, set alike in both."""
    i = rng.randrange(len(a.entries))
    field = rng.choice(["version_needed", "flags", "method", "time", "date", "crc", "csize", "size"])
    value = rng.choice(HEADER_VALUES + [1 << rng.randrange(16)])
    a.patches += [(f"local{i}.{field}", value), (f"central{i}.{field}", value)]
    return "field-pair:" + field, f"{i}.{field}={value:#x}".encode()


SIGNATURES = {
    "end": struct.pack("<IHHHHIIH", SIG_END, 0, 0, 1, 1, 46, 0, 0),
    "end-bare": struct.pack("<I", SIG_END),
    "zip64-end": struct.pack("<IQ", SIG_Z64_END, 44),
    "locator": struct.pack("<IIQI", SIG_Z64_LOCATOR, 0, 0, 1),
    "local": struct.pack("<I", SIG_LOCAL),
    "central": struct.pack("<I", SIG_CENTRAL),
    "descriptor": struct.pack("<I", SIG_DESCRIPTOR),
}


def vary_comment(a, rng):
    how = rng.choice(sorted(SIGNATURES) + ["text", "binary", "long", "nul", "utf8", "last-21"])
    body = text(rng, rng.randrange(1, 20))
    if how in SIGNATURES:
        sig = SIGNATURES[how]
        at = rng.randrange(len(body) + 1)
        body = body[:at] + sig + body[at:]
    elif how == "binary":
        body = noise(rng, rng.randrange(1, 80))
    elif how == "long":
        body = text(rng, 12000)[:65535]
    elif how == "nul":
        body = b"\0" * rng.randrange(1, 30)
    elif how == "utf8":
        body = "Überschrift — 説明".encode()
    elif how == "last-21":  # (d): an end-record signature inside the comment's last 21 bytes
        body = body + struct.pack("<I", SIG_END) + b"\0" * rng.randrange(0, 18)
    else:
        pass
    a.comment = body[:65535]
    return "comment:" + how, body[:40]


def end_record_in_comment(a, rng, copies=1):
    """(d): a whole end record, pointing at the real directory, inside the comment."""
    data, fields = write(a)
    end_at = fields["end.signature"][0]
    record = data[end_at : end_at + 22]
    a.comment = b"".join(record[:20] + b"\0\0" + b"xx" for _ in range(copies)) + a.comment
    return "comment:end-record-copy", b"%d" % copies


def vary_tail(a, rng):
    how = rng.choice(["end-disk", "end-cd-disk", "end-count-disk", "end-count", "end-cd-size", "end-cd-offset",
                      "comment-length-short", "comment-length-long", "zero-padding", "pipe-padding", "garbage",
                      "prefix", "before-end", "cd-garbage", "entry-disk", "gap-after-entry", "zip64-add",
                      "zip64-fields", "locator-disk", "locator-total", "locator-offset", "zip64-record-size",
                      "zip64-extensible", "end-unsaturated", "second-end-record", "padding-over-64k",
                      "relative-offsets", "zero-padding-with-comment"])
    count = len(a.entries)
    if how == "end-disk":
        a.end["disk"] = rng.choice([1, 2, 0xFFFF])
    elif how == "end-cd-disk":
        a.end["cd_disk"] = rng.choice([1, 0xFFFF])
    elif how == "end-count-disk":
        a.end["count_disk"] = rng.choice([0, count - 1, count + 1])
    elif how == "end-count":
        a.end["count"] = rng.choice([0, count - 1, count + 1])
        if rng.random() < 0.5:
            a.end["count_disk"] = a.end["count"]
    elif how == "end-cd-size":
        a.end["cd_size"] = rng.choice([0, 46, 1000])
    elif how == "end-cd-offset":
        a.end["cd_offset"] = rng.choice([0, 1, 30])
    elif how == "comment-length-short":
        a.comment = b"comment text"
        a.end["comment_length"] = rng.randrange(len(a.comment))
    elif how == "comment-length-long":
        a.comment = b"comment text"
        a.end["comment_length"] = len(a.comment) + rng.randrange(1, 30)
    elif how == "zero-padding":
        a.trailing = b"\0" * rng.choice([1, 2, 21, 22, 23, 100, 511, 4096])
    elif how == "zero-padding-with-comment":
        a.comment = text(rng, 5)
        a.trailing = b"\0" * rng.choice([1, 22, 1000])
    elif how == "pipe-padding":
        a.post.append(lambda d: d + b"\0" * (-len(d) % 10240))
    elif how == "padding-over-64k":
        a.trailing = b"\0" * rng.choice([65536 - 22, 65536, 70000])
    elif how == "garbage":
        a.trailing = rng.choice([b"\x01", b"garbage", noise(rng, 30), b"\0\0\0x"])
    elif how == "prefix":
        a.prefix = rng.choice([b"MZ" + b"\0" * 60, b"#!/bin/sh\nexit 0\n", b"\0"])
        if rng.random() < 0.5:
            a.end["relative_offsets"] = True
    elif how == "relative-offsets":
        a.prefix = b"#!/bin/sh\n"
        a.end["relative_offsets"] = True
    elif how == "before-end":
        a.before_end = rng.choice([b"\0", b"x" * 20, noise(rng, 5)])
    elif how == "cd-garbage":
        a.cd_garbage = rng.choice([b"\0" * 4, noise(rng, 10)])
    elif how == "entry-disk":
        rng.choice(a.entries).disk = rng.choice([1, 0xFFFF])
    elif how == "gap-after-entry":
        rng.choice(a.entries).after = rng.choice([b"\0", noise(rng, 8)])
    elif how == "zip64-add":
        a.zip64_end = True
        a.end["saturated"] = rng.random() < 0.5
    elif how == "zip64-fields":
        a.zip64_end = True
        field = rng.choice(["disk", "cd_disk", "count_disk", "count", "cd_size", "cd_offset", "version_made",
                            "version_needed"])
        a.z64[field] = rng.choice([0, 1, count + 1, 0xFFFF])
        how += ":" + field
    elif how == "locator-disk":
        a.zip64_end = True
        a.locator["disk"] = rng.choice([1, 2])
    elif how == "locator-total":
        a.zip64_end = True
        a.locator["total_disks"] = rng.choice([0, 2, 5])
    elif how == "locator-offset":
        a.zip64_end = True
        a.locator["offset"] = rng.choice([0, 1])
    elif how == "zip64-record-size":
        a.zip64_end = True
        a.z64["record_size"] = rng.choice([0, 40, 56, 1000])
    elif how == "zip64-extensible":
        a.zip64_end = True
        a.z64_extensible = noise(rng, rng.randrange(1, 40))
    elif how == "end-unsaturated":
        a.zip64_end = True
        a.end["saturated"] = False
    else:
        return end_record_in_comment(a, rng)
    return "tail:" + how, b""


VARIATIONS = [
    (vary_name, 5), (vary_name_beside, 5), (vary_duplicate, 2), (vary_code_page_pair, 1), (vary_non_utf8, 2),
    (vary_normal_forms, 1),
    (vary_unicode_path, 4), (vary_extra, 4), (vary_flag, 4), (vary_descriptor, 4), (hidden_descriptor, 2),
    (vary_method, 3), (vary_attributes, 3), (vary_link, 2), (vary_field, 6), (vary_field_pair, 3),
    (vary_comment, 3), (vary_tail, 6),
]


# --- the named shapes --------------------------------------------------------------------------

def shape(kind, base, make):
    def build(rng):
        a = dict(BASES)[base](rng)
        make(a, rng)
        return a
    return kind, build


def _a(a, rng):
    add_beside(a, rng, b"data\\readme.txt")


def _b(a, rng):
    add_beside(a, rng, b"c:bin/run")


def _c_tail(field, value):
    def make(a, rng):
        hidden_descriptor(a, rng, "signed32")
        a.end[field] = value
    return make


def _d_end_in_last_21(a, rng):
    a.comment = b"note" + struct.pack("<I", SIG_END) + b"\0" * 10


def _e(a, rng):
    raw = b"data/caf\x82.txt"
    e = add_beside(a, rng, raw, flags=0x800)
    e.local_extra = e.central_extra = unicode_path(raw, "data/café.txt".encode())


def _f(a, rng):
    a.entries[1].local_extra = a.entries[1].central_extra = struct.pack("<HH", 0xCAFE, 40) + b"abcd"


def _pipe_padding(a, rng):
    a.post.append(lambda d: d + b"\0" * (-len(d) % 10240))


def _long_comment(length):
    def make(a, rng):
        a.comment = (text(rng, length) + b" " * length)[:length]
    return make


SHAPES = [
    shape("shape-a:backslash-beside", "deflated", _a),
    shape("shape-b:drive-prefix-beside", "deflated", _b),
    shape("shape-c:hidden-descriptor-signed32", "stored-descriptor", lambda a, r: hidden_descriptor(a, r, "signed32")),
    shape("shape-c:hidden-descriptor-signed64", "stored-descriptor", lambda a, r: hidden_descriptor(a, r, "signed64")),
    shape("shape-c:hidden-descriptor-unsigned", "deflated", lambda a, r: hidden_descriptor(a, r, "unsigned32")),
    shape("shape-c:hidden-descriptor+end-disk", "deflated", _c_tail("disk", 1)),
    shape("shape-c:hidden-descriptor+count-disk", "deflated", _c_tail("count_disk", 1)),
    shape("shape-d:end-signature-in-last-21", "deflated", _d_end_in_last_21),
    shape("shape-d:end-records-in-comment", "deflated", lambda a, r: end_record_in_comment(a, r, 100)),
    shape("shape-e:flag11-non-utf8-with-unicode-path", "deflated", _e),
    shape("shape-f:extra-record-overlong", "deflated", _f),
    shape("pipe-padding:deflated-descriptors", "descriptor-signed", _pipe_padding),
    shape("pipe-padding:stored-descriptors", "stored-descriptor", _pipe_padding),
    # A reader that looks for the end record in the last 16 KiB only streams past it.
    shape("long-comment:16361-bytes-links", "links", _long_comment(16361)),
    shape("long-comment:16362-bytes-links", "links", _long_comment(16362)),
    shape("long-comment:65535-bytes-links", "links", _long_comment(65535)),
]

# A name in a code page without flag 11 or a Unicode Path field: its own shape, not a clean
# archive to vary, since tools read such a name each their own way.
FIXED = [("clean:" + kind, build) for kind, build in BASES] + SHAPES + [("code-page-name", base_code_page)]


def archive(seed, index):
    """The kind (variations joined by " + "), a detail, and the bytes of archive `index`."""
    rng = random.Random(f"{seed}:{index}")
    if index < len(FIXED):
        kind, build = FIXED[index]
        data, _ = write(build(rng))
        return kind, b"", data
    base_kind, base = rng.choice(BASES)
    a = base(rng)
    roll = rng.random()
    count = 1 if roll < 0.65 else 2 if roll < 0.9 else 3
    kinds, details = [], []
    population = [v for v, w in VARIATIONS for _ in range(w)]
    while len(kinds) < count:
        made = rng.choice(population)(a, rng)
        if made:
            kinds.append(made[0])
            details.append(made[1])
    data, _ = write(a)
    return " + ".join(kinds), base_kind.encode() + b": " + b" | ".join(details), data
