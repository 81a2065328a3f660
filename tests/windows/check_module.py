"""Checks what the host sees of Lumora_Rodaveda.aex before loading it: a 64-bit x86 DLL whose
export directory names it "Lumora_Rodaveda.aex", that exports exactly the two entry points by
their plain names, imports nothing but Windows' own DLLs and carries the property list resource.

usage: check_module.py PATH_TO_AEX
"""
import sys

import pefile

EXPECTED_NAME = b"Lumora_Rodaveda.aex"
EXPECTED_EXPORTS = [b"EffectMain", b"PluginDataEntryFunction2"]
# DLLs every Windows installation has. Anything else (libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1, ...) would have to ship beside the .aex, and the host would fail to load it.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "ntdll.dll",
               "ucrtbase.dll", "shell32.dll", "ole32.dll", "ws2_32.dll", "bcrypt.dll"}
PIPL_ID = 16000
PIPL_LANGUAGE = 1033
PIPL_SIZE = 306


def is_system_dll(name):
    lower = name.lower()
    return lower in SYSTEM_DLLS or lower.startswith("api-ms-win-")


def check(path):
    failures = []
    pe = pefile.PE(path)

    if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]:
        failures.append("machine is 0x%x, not x86-64" % pe.FILE_HEADER.Machine)
    if not pe.is_dll():
        failures.append("not a DLL")

    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if exports is None:
        failures.append("no export directory")
    else:
        if exports.name != EXPECTED_NAME:
            failures.append("export directory names %r, expected %r" % (exports.name, EXPECTED_NAME))
        names = sorted(s.name for s in exports.symbols if s.name is not None)
        unnamed = [s.ordinal for s in exports.symbols if s.name is None]
        if names != EXPECTED_EXPORTS:
            failures.append("exports %r, expected exactly %r" % (names, EXPECTED_EXPORTS))
        if unnamed:
            failures.append("exports by ordinal only: %r" % unnamed)
        forwarded = [s.name for s in exports.symbols if s.forwarder is not None]
        if forwarded:
            failures.append("forwarded exports: %r" % forwarded)

    imported = [e.dll.decode("ascii", "replace") for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    imported += [e.dll.decode("ascii", "replace") for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    if not imported:
        failures.append("imports nothing at all: the import directory was not read")
    foreign = [name for name in imported if not is_system_dll(name)]
    if foreign:
        failures.append("imports DLLs that are not Windows' own: %r" % foreign)

    pipl = []
    resources = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []
    for rtype in resources:
        if rtype.name is None or str(rtype.name) != "PIPL":
            continue
        for rid in rtype.directory.entries:
            for rlang in rid.directory.entries:
                pipl.append((rid.id, rlang.id, rlang.data.struct.Size))
    if pipl != [(PIPL_ID, PIPL_LANGUAGE, PIPL_SIZE)]:
        failures.append("PIPL resources (id, language, size) %r, expected %r"
                        % (pipl, [(PIPL_ID, PIPL_LANGUAGE, PIPL_SIZE)]))

    return failures, imported


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    failures, imported = check(sys.argv[1])
    print("imports: %s" % ", ".join(imported))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
