// Counts the syncs SQLite asks of the disk: installs, as the default, a VFS
// that hands every call to the one that was the default and counts xSync.
// Install it before the database opens its first file.
#pragma once

#include <atomic>
#include <sqlite3.h>

namespace zumbel::bench {

// Wraps each file SQLite opens through this VFS in a File, with the wrapped VFS's own file object
// right behind it in the same allocation. open sets up both, and SQLite then calls the table from
// methods, whose functions look up the inner file and pass the call on. The wrapped VFS and the
// sync count are static and shared by all files, so install must run before open can.
class SyncCounter {
public:
    static void install()
    {
        static bool installed = false;
        if (installed)
            return;
        installed = true;
        // Looked up before registering: afterwards the default would be this VFS, and open would
        // call itself without end.
        real() = sqlite3_vfs_find(nullptr);
        // Static because SQLite keeps the pointer; entries not replaced below stay those of the
        // wrapped VFS.
        static sqlite3_vfs vfs = *real();
        vfs.zName = "zumbel-sync-counter";
        // SQLite allocates this many bytes per file: with 8-byte pointers File takes 16, so an
        // inner size of 120 gives 136.
        vfs.szOsFile = int(sizeof(File)) + real()->szOsFile;
        vfs.xOpen = &open;
        vfs.pNext = nullptr;
        sqlite3_vfs_register(&vfs, 1);
    }

    // A running total that is never reset; to measure one step, subtract the value read before it.
    static int syncs() { return count().load(); }

private:
    struct File {
        // Must stay first: SQLite's sqlite3_file pointer is cast to File.
        sqlite3_file base;
        sqlite3_file *inner;
    };

    static sqlite3_vfs *&real()
    {
        static sqlite3_vfs *vfs = nullptr;
        return vfs;
    }

    static std::atomic<int> &count()
    {
        static std::atomic<int> n{0};
        return n;
    }

    static sqlite3_file *inner(sqlite3_file *f) { return reinterpret_cast<File *>(f)->inner; }

    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
    {
        auto *file = reinterpret_cast<File *>(f);
        file->inner = reinterpret_cast<sqlite3_file *>(file + 1);
        file->base.pMethods = nullptr;
        const int rc = real()->xOpen(real(), name, file->inner, flags, outFlags);
        // SQLite calls xClose only when pMethods is set, even after a failed open, so the wrapper
        // follows what the inner open left.
        if (file->inner->pMethods)
            file->base.pMethods = methods(file->inner->pMethods->iVersion);
        return rc;
    }

    static const sqlite3_io_methods *methods(int version)
    {
        // Filled by position, so the entries must keep the order of sqlite3_io_methods.
        static sqlite3_io_methods m = {
            0,
            [](sqlite3_file *f) {
                const int rc = inner(f)->pMethods->xClose(inner(f));
                f->pMethods = nullptr;
                return rc;
            },
            [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) {
                return inner(f)->pMethods->xRead(inner(f), b, n, o);
            },
            [](sqlite3_file *f, const void *b, int n, sqlite3_int64 o) {
                return inner(f)->pMethods->xWrite(inner(f), b, n, o);
            },
            [](sqlite3_file *f, sqlite3_int64 s) { return inner(f)->pMethods->xTruncate(inner(f), s); },
            [](sqlite3_file *f, int flags) {
                // Counted before the call, so a sync that fails counts too.
                ++count();
                return inner(f)->pMethods->xSync(inner(f), flags);
            },
            [](sqlite3_file *f, sqlite3_int64 *s) { return inner(f)->pMethods->xFileSize(inner(f), s); },
            [](sqlite3_file *f, int l) { return inner(f)->pMethods->xLock(inner(f), l); },
            [](sqlite3_file *f, int l) { return inner(f)->pMethods->xUnlock(inner(f), l); },
            [](sqlite3_file *f, int *r) { return inner(f)->pMethods->xCheckReservedLock(inner(f), r); },
            [](sqlite3_file *f, int op, void *a) { return inner(f)->pMethods->xFileControl(inner(f), op, a); },
            [](sqlite3_file *f) { return inner(f)->pMethods->xSectorSize(inner(f)); },
            [](sqlite3_file *f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); },
            [](sqlite3_file *f, int p, int s, int e, void volatile **out) {
                return inner(f)->pMethods->xShmMap(inner(f), p, s, e, out);
            },
            [](sqlite3_file *f, int o, int n, int flags) {
                return inner(f)->pMethods->xShmLock(inner(f), o, n, flags);
            },
            [](sqlite3_file *f) { inner(f)->pMethods->xShmBarrier(inner(f)); },
            [](sqlite3_file *f, int d) { return inner(f)->pMethods->xShmUnmap(inner(f), d); },
            [](sqlite3_file *f, sqlite3_int64 o, int n, void **p) {
                return inner(f)->pMethods->xFetch(inner(f), o, n, p);
            },
            [](sqlite3_file *f, sqlite3_int64 o, void *p) { return inner(f)->pMethods->xUnfetch(inner(f), o, p); },
        };
        // SQLite reads the version to decide which later entries it may call: 2 stays 2, and 4
        // becomes 3, the last version this table fills.
        m.iVersion = version < 3 ? version : 3;
        return &m;
    }
};

} // namespace zumbel::bench
