/*
 * Packs chosen files into a zip package and unpacks such packages into a folder, through libzip
 * functions looked up at run time on first use. PackFiles wraps the new package file in SinkCall
 * and each readable input in InputCall, then lets zip_close read, compress and write them; the
 * memo lines, progress and pace hooks fire inside that call. UnpackPackage and UnpackPackageData
 * open an archive and hand it to UnpackArchive. UnpackArchive checks every entry's size before
 * writing anything, then gives each entry to UnpackEntry, which vets its name, type and
 * encryption, makes its folders without passing through links, copies it into a private part file
 * and renames that into place. Unpacker holds the counts and progress shared across entries, and a
 * false from a hook ends the loop.
 */
#include "conversation/TransferPackage.h"

#include "conversation/TransferNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <vector>

namespace Transfer {

namespace {

// libzip is opened on the first package, not linked: linked, it and the crypto library under
// it were loaded and relocated at every start of the program, which never needs them to show
// its window.
#define KIV_ZIP_FUNCTIONS(X)                                                                       \
    X(zip_close)                                                                                   \
    X(zip_discard)                                                                                 \
    X(zip_error_fini)                                                                              \
    X(zip_error_init)                                                                              \
    X(zip_error_init_with_code) X(zip_error_set) X(zip_error_strerror) X(zip_error_to_data)        \
        X(zip_fclose) X(zip_file_add) X(zip_file_get_error) X(zip_file_get_external_attributes)    \
            X(zip_file_set_external_attributes) X(zip_fopen_index) X(zip_fread) X(zip_get_error)   \
                X(zip_get_name) X(zip_get_num_entries) X(zip_open) X(zip_open_from_source)         \
                    X(zip_set_file_compression) X(zip_source_buffer_create) X(zip_source_free)     \
                        X(zip_source_function) X(zip_source_function_create)                       \
                            X(zip_source_make_command_bitmap) X(zip_source_seek_compute_offset)    \
                                X(zip_stat_index) X(zip_stat_init)

// One function pointer per name in KIV_ZIP_FUNCTIONS, typed from its zip.h declaration so every
// call is checked against the header; loaded is true only when all of them were found.
struct ZipLibrary
{
// Each listed name becomes a null pointer member of the same name.
#define KIV_ZIP_POINTER(name) decltype(&::name) name = nullptr;
    KIV_ZIP_FUNCTIONS(KIV_ZIP_POINTER)
#undef KIV_ZIP_POINTER
    bool loaded = false;
    QString error; // why it could not be opened
};

// Stops at the first symbol it cannot find, leaving loaded false and error naming that symbol;
// pointers found before it stay set, but every public entry point checks loaded first.
ZipLibrary LoadZipLibrary()
{
    ZipLibrary lib;
    // Never closed: the library stays for the rest of the run once a package needed it.
    void* handle = dlopen(KIV_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    // dlerror's text tells why the library could not be loaded.
    if (!handle) {
        lib.error =
            QStringLiteral("Cannot load the zip library: ") + QString::fromLocal8Bit(dlerror());
        return lib;
    }
// The return inside the macro leaves LoadZipLibrary itself, so the names after a missing one are
// not looked up.
#define KIV_ZIP_RESOLVE(name)                                                                      \
    lib.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                          \
    if (!lib.name) {                                                                               \
        lib.error = QStringLiteral("The zip library lacks " #name);                                \
        return lib;                                                                                \
    }
    KIV_ZIP_FUNCTIONS(KIV_ZIP_RESOLVE)
#undef KIV_ZIP_RESOLVE
    lib.loaded = true;
    return lib;
}

// A function-local static, so the library is loaded once, on the first call, and a failure is
// kept: later calls get the same error with no second attempt.
const ZipLibrary& Lib()
{
    static const ZipLibrary lib = LoadZipLibrary();
    return lib;
}

// ZIP_SOURCE_GET_ARGS without its direct call into the library.
template <typename T> T* SourceArgs(void* data, zip_uint64_t len, zip_error_t* error)
{
    // len is the size of the buffer libzip passes, so a buffer too small for T is rejected with
    // ZIP_ER_INVAL instead of being overrun.
    if (len < sizeof(T)) {
        Lib().zip_error_set(error, ZIP_ER_INVAL, 0);
        return nullptr;
    }
    return static_cast<T*>(data);
}

// Unix file types in the upper half of a zip entry's external attributes.
constexpr quint32 TypeMask = 0170000;
constexpr quint32 TypeFolder = 0040000;
// Packing stores (TypeFile | 0644) << 16, which is 0100644 << 16; unpacking shifts right by 16 and
// masks with TypeMask, giving back 0100000.
constexpr quint32 TypeFile = 0100000;

// Bytes moved per read while unpacking.
constexpr qint64 UnpackPiece = 64 * 1024;

// Reports a share as a whole percent, each value once.
class Percent
{
public:
    // An empty hook makes every Report return true and Finish do nothing.
    explicit Percent(std::function<bool(int)> hook) : m_hook(std::move(hook)) {}

    // False when the hook asked to stop.
    bool Report(qint64 done, qint64 total)
    {
        // A total of 0 or less reports nothing, which avoids the division; Finish supplies the 100
        // afterwards.
        if (!m_hook || total <= 0)
            return true;
        // Example: 3 of 7 bytes gives 300 / 7 = 42; min keeps an overshoot at 100.
        const int percent = int(std::min<qint64>(100, done * 100 / total));
        // The hook, and so its chance to stop the work, is reached only when the whole percent
        // changes.
        if (percent == m_last)
            return true;
        m_last = percent;
        return m_hook(percent);
    }

    // The work is done: a full bar, also when there was nothing to count.
    void Finish()
    {
        // The hook's answer is ignored here: the work is already done.
        if (m_hook && m_last != 100) {
            m_last = 100;
            m_hook(100);
        }
    }

private:
    std::function<bool(int)> m_hook;
    // Starts at -1 so that a first report of 0 still reaches the hook.
    int m_last = -1;
};

// --- Packing -------------------------------------------------------------------------------

// The package file as libzip writes it: a new file of ours (never a temporary one renamed
// over a name), whose written bytes are counted so that each entry's compressed size is
// known as soon as its data is out.
struct PackageSink
{
    // Owned by PackFiles, which closes it or removes it after libzip is done.
    QFile* file = nullptr;
    // Counts only the bytes of writes that went through whole; InputCall reads it to size each
    // entry.
    qint64 written = 0;
    // False until libzip begins writing; until then STAT reports that there is no archive.
    bool begun = false;
    zip_error_t error;

    // Records the error with errno as its system part and returns libzip's failure value.
    zip_int64_t Fail(int zipError)
    {
        Lib().zip_error_set(&error, zipError, errno);
        return -1;
    }
};

// The libzip callback for the package file. It answers reads as well as writes, and every command
// works on the QFile through its current position.
zip_int64_t SinkCall(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* sink = static_cast<PackageSink*>(state);
    QFile& file = *sink->file;
    switch (cmd) {
    // The write commands in this bitmap are what let zip_open_from_source create and write an
    // archive through this source.
    case ZIP_SOURCE_SUPPORTS:
        return Lib().zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
            ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
            ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT: {
        if (!sink->begun) {
            // A new archive: libzip starts it empty.
            Lib().zip_error_set(&sink->error, ZIP_ER_READ, ENOENT);
            return -1;
        }
        auto* st = SourceArgs<zip_stat_t>(data, len, &sink->error);
        if (!st)
            return -1;
        Lib().zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE;
        st->size = zip_uint64_t(file.size());
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return Lib().zip_error_to_data(&sink->error, data, len);
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_OPEN:
        // Every open reads from the start of the file.
        return file.seek(0) ? 0 : sink->Fail(ZIP_ER_SEEK);
    case ZIP_SOURCE_READ: {
        const qint64 n = file.read(static_cast<char*>(data), qint64(len));
        return n < 0 ? sink->Fail(ZIP_ER_READ) : n;
    }
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_SEEK_WRITE: {
        // zip_source_seek_compute_offset turns libzip's seek arguments into an absolute offset,
        // based on the current position and the size, and sets the error when they fall outside.
        const zip_int64_t to = Lib().zip_source_seek_compute_offset(
            zip_uint64_t(file.pos()), zip_uint64_t(file.size()), data, len, &sink->error);
        if (to < 0)
            return -1;
        return file.seek(to) ? 0 : sink->Fail(ZIP_ER_SEEK);
    }
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_TELL_WRITE:
        return file.pos();
    case ZIP_SOURCE_BEGIN_WRITE:
        sink->begun = true;
        // Empties the file before the archive is written, and from now on STAT reports its size.
        return file.resize(0) && file.seek(0) ? 0 : sink->Fail(ZIP_ER_WRITE);
    case ZIP_SOURCE_WRITE: {
        const qint64 n = file.write(static_cast<const char*>(data), qint64(len));
        // A short write counts as a failure, so written never includes a partly written piece.
        if (n != qint64(len))
            return sink->Fail(ZIP_ER_WRITE);
        sink->written += n;
        return n;
    }
    case ZIP_SOURCE_COMMIT_WRITE:
        // Commit only flushes: the file stays open for PackFiles to close.
        return file.flush() ? 0 : sink->Fail(ZIP_ER_WRITE);
    case ZIP_SOURCE_ROLLBACK_WRITE:
        // The emptied file is removed by PackFiles through dropPackage.
        file.resize(0);
        return 0;
    // Nothing is removed here.
    case ZIP_SOURCE_REMOVE:
        // The owner removes the file when no package results.
        return 0;
    default:
        Lib().zip_error_set(&sink->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

struct Packer;

// One chosen file as libzip reads it. Opening and closing it are the moments the report
// names: its compressed data is written between the two.
struct PackInput
{
    // The Packer shared by all inputs; it outlives every PackInput.
    Packer* packer = nullptr;
    QString path;
    QString name; // in the package
    qint64 size = 0;
    time_t mtime = 0;
    QFile file;
    // Bytes of this file read since its last open; the read limit is size minus this.
    qint64 done = 0;
    // The sink's count at open. At close the difference is the entry's compressed size.
    qint64 writtenAtOpen = 0;
    // announced and reported keep each memo line to once per entry, even if libzip opens the
    // source more than once.
    bool announced = false;
    bool reported = false;
    zip_error_t error;
};

// State shared by every input while zip_close runs: read and total measure progress over all
// files, and stopped, once set, fails every later read.
struct Packer
{
    PackageSink sink;
    std::function<void(const QString&)> memo;
    std::function<bool()> pace;
    // Replaced in PackFiles by one built on the progress hook.
    Percent percent{nullptr};
    qint64 total = 0;
    qint64 read = 0;
    bool stopped = false;

    void Memo(const QString& line) const
    {
        if (memo)
            memo(line);
    }
};

// The libzip callback for one input file. It reads only on demand, and its open and close calls
// give the memo lines.
zip_int64_t InputCall(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* in = static_cast<PackInput*>(state);
    Packer& packer = *in->packer;
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return Lib().zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    case ZIP_SOURCE_STAT: {
        auto* st = SourceArgs<zip_stat_t>(data, len, &in->error);
        if (!st)
            return -1;
        Lib().zip_stat_init(st);
        // Size and time come from the QFileInfo taken when the file was added, not from the file
        // at read time.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = zip_uint64_t(in->size);
        st->mtime = in->mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return Lib().zip_error_to_data(&in->error, data, len);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_OPEN:
        // The file is opened only when libzip asks for its data, inside zip_close.
        in->file.setFileName(in->path);
        if (!in->file.open(QIODevice::ReadOnly)) {
            Lib().zip_error_set(&in->error, ZIP_ER_OPEN, errno);
            return -1;
        }
        // Reset so that a source opened again reads its whole size again.
        in->done = 0;
        in->writtenAtOpen = packer.sink.written;
        if (!in->announced) {
            in->announced = true;
            packer.Memo(QStringLiteral("Compressing File: ") + in->name);
        }
        return 0;
    case ZIP_SOURCE_READ: {
        if (packer.stopped) {
            Lib().zip_error_set(&in->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        // Never more than the size the entry was announced with, even if the file grew.
        const qint64 want = std::min<qint64>(qint64(len), in->size - in->done);
        // Once the announced size is read, this reports the end of the data.
        if (want <= 0)
            return 0;
        const qint64 n = in->file.read(static_cast<char*>(data), want);
        if (n < 0) {
            Lib().zip_error_set(&in->error, ZIP_ER_READ, errno);
            return -1;
        }
        in->done += n;
        packer.read += n;
        // A false from progress or pace sets stopped and fails the read with ZIP_ER_CANCELLED;
        // zip_close then fails, and PackFiles reports "Stopped".
        if (!packer.percent.Report(packer.read, packer.total) || (packer.pace && !packer.pace())) {
            packer.stopped = true;
            Lib().zip_error_set(&in->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        in->file.close();
        // No "Compressed" line after a stop. Example: written 1000 at open and 1600 now gives
        // "size: 600".
        if (!in->reported && !packer.stopped) {
            in->reported = true;
            packer.Memo(QStringLiteral("Compressed: ") + in->name + QStringLiteral(", size: ") +
                        QString::number(packer.sink.written - in->writtenAtOpen));
        }
        return 0;
    default:
        Lib().zip_error_set(&in->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The name a file takes in the package: its own, or with " (n)" before the extension when
// an earlier file took it (compared without case, as the other side's disk may).
QString UniqueEntryName(const QString& name, QSet<QString>& taken)
{
    QString candidate = name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2; taken.contains(candidate.toLower()); ++n)
        candidate = stem + QStringLiteral(" (") + QString::number(n) + u')' + ext;
    taken.insert(candidate.toLower());
    return candidate;
}

// libzip's message for the error, read in the local 8-bit encoding.
QString ZipErrorText(zip_error_t* error)
{
    return QString::fromLocal8Bit(Lib().zip_error_strerror(error));
}

// --- Unpacking -----------------------------------------------------------------------------

struct Unpacker
{
    // References to UnpackArchive's arguments, valid only while that call runs.
    const QString& folder;
    const UnpackHooks& hooks;
    const UnpackOptions& options;
    UnpackResult result;
    Percent percent{nullptr};
    qint64 total = 0;
    qint64 done = 0;

    // An entry that is not accepted as stored. Counted apart from failed, though both reach the
    // same hook.
    void Refuse(const QString& entry, const QString& reason)
    {
        ++result.refused;
        if (hooks.refused)
            hooks.refused(entry, reason);
    }

    // The entry is sound, the disk did not take it.
    void Fail(const QString& entry, const QString& reason)
    {
        // Only failed keeps UnpackPackage from removing the package.
        ++result.failed;
        if (hooks.refused)
            hooks.refused(entry, reason);
    }

    // Counts bytes toward the declared total; false marks the whole run stopped.
    bool Advance(qint64 bytes)
    {
        done += bytes;
        if (!percent.Report(done, total) || (hooks.pace && !hooks.pace())) {
            result.stopped = true;
            return false;
        }
        return true;
    }
};

bool HasControlCharacter(const QByteArray& bytes)
{
    // Bytes 0 to 31 and 127 (DEL).
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return uchar(c) < 32 || uchar(c) == 127; });
}

bool IsLinkOrMissingFolder(const QString& path)
{
    const QFileInfo info(path);
    // True also for a link that points to a folder, so a receive folder reached through a link is
    // refused.
    return info.isSymLink() || !info.isDir();
}

// Makes each folder of `parts` below `root`, refusing to pass through a link or a file.
// The path of the innermost folder, or nullopt.
std::optional<QString> MakeFolders(const QString& root, const QStringList& parts)
{
    // Empty parts return root itself. isSymLink is asked before exists because exists follows a
    // link; a dangling link is therefore refused too.
    QString path = root;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QFileInfo info(path);
        if (info.isSymLink())
            return std::nullopt;
        if (info.exists()) {
            if (!info.isDir())
                return std::nullopt;
            continue;
        }
        // One level at a time with mkdir, not mkpath, so each new level passes the link check
        // above before the next is made.
        if (!QDir().mkdir(path))
            return std::nullopt;
    }
    return path;
}

// A new file beside the target, ours alone (created exclusively, so never a link).
std::unique_ptr<QFile> CreatePartFile(const QString& dir)
{
    // Names are 8 hex digits from a random 32-bit value. NewOnly fails on any existing name, a
    // link included; only that failure is retried, up to 100 times, and any other failure ends at
    // once.
    for (int i = 0; i < 100; ++i) {
        const QString name = QStringLiteral(".kiv-%1.part")
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
        auto file = std::make_unique<QFile>(dir + u'/' + name);
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        if (!QFileInfo::exists(file->fileName()))
            return nullptr;
    }
    return nullptr;
}

// Copies the entry's data into `part`: exactly `declared` bytes, its check sum verified by
// libzip at the end. An empty text when it worked, else the reason; *writeFault tells a
// failed write from a damaged entry.
QString CopyEntry(zip_t* za, zip_uint64_t index, qint64 declared, QFile& part, Unpacker& u,
                  bool* writeFault)
{
    *writeFault = false;
    // Flag 0 gives the entry's uncompressed data.
    zip_file_t* zf = Lib().zip_fopen_index(za, index, 0);
    if (!zf)
        return QStringLiteral("cannot be read: ") + ZipErrorText(Lib().zip_get_error(za));
    std::vector<char> buffer(UnpackPiece);
    qint64 left = declared;
    QString fault;
    for (;;) {
        // One byte more than is left shows data beyond the declared size.
        const qint64 want = std::min<qint64>(UnpackPiece, left + 1);
        const zip_int64_t n = Lib().zip_fread(zf, buffer.data(), zip_uint64_t(want));
        if (n < 0) {
            fault = QStringLiteral("damaged: ") + ZipErrorText(Lib().zip_file_get_error(zf));
            break;
        }
        // A read of zero is the end of the data: a remainder means the entry is short.
        if (n == 0) {
            if (left > 0)
                fault = QStringLiteral("less data than its declared size");
            break;
        }
        // Example: declared 10, left 10, want 11; 11 bytes read means the data is longer than
        // declared.
        if (n > left) {
            fault = QStringLiteral("more data than its declared size");
            break;
        }
        if (part.write(buffer.data(), n) != n) {
            fault = QStringLiteral("cannot be written: ") + part.errorString();
            *writeFault = true;
            break;
        }
        left -= n;
        // Progress counts only bytes that are written.
        if (!u.Advance(n)) {
            fault = QStringLiteral("stopped");
            break;
        }
    }
    Lib().zip_fclose(zf);
    // Flushed only when the copy went through, so that an earlier fault keeps its own reason.
    if (fault.isEmpty() && !part.flush()) {
        fault = QStringLiteral("cannot be written: ") + part.errorString();
        *writeFault = true;
    }
    return fault;
}

void UnpackEntry(zip_t* za, zip_uint64_t index, const zip_stat_t& st, Unpacker& u)
{
    // The guessed-encoding name, in UTF-8, is what the refusal messages show.
    const char* stored = Lib().zip_get_name(za, index, ZIP_FL_ENC_GUESS);
    const QByteArray name8 = stored ? QByteArray(stored) : QByteArray();
    const QString shown = QString::fromUtf8(name8);
    // A name without the UTF-8 flag is read as code page 437, which draws the control
    // characters as symbols ("\x01" as a smiling face): they are refused as they stand.
    const char* raw = Lib().zip_get_name(za, index, ZIP_FL_ENC_RAW);
    // A control character found in the raw bytes is refused at once; otherwise CheckEntryName
    // gives the fault and the path parts used below.
    const EntryNameCheck check = HasControlCharacter(raw ? QByteArray(raw) : QByteArray())
                                     ? EntryNameCheck{EntryNameFault::ControlCharacter, {}}
                                     : CheckEntryName(name8);
    if (check.fault != EntryNameFault::None) {
        u.Refuse(shown, EntryNameFaultText(check.fault));
        return;
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Failing to read the attributes refuses the entry.
    if (Lib().zip_file_get_external_attributes(za, index, 0, &system, &attributes) < 0) {
        u.Refuse(shown, QStringLiteral("damaged attributes"));
        return;
    }
    // Only the unix type bits matter here; other systems leave them 0.
    const quint32 type = (attributes >> 16) & TypeMask;
    // Example: a stored symbolic link carries 0120000 and is refused; 0, from systems that do not
    // set the bits, passes.
    if (type != 0 && type != TypeFile && type != TypeFolder) {
        u.Refuse(shown, QStringLiteral("link or device"));
        return;
    }
    // Encryption is checked only when libzip reports the method.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        u.Refuse(shown, QStringLiteral("encrypted"));
        return;
    }
    const qint64 size = qint64(st.size);
    // A folder entry, named with a trailing separator or typed as a folder, must hold no data; it
    // is only made.
    if (check.path.isFolder || type == TypeFolder) {
        if (size != 0)
            u.Refuse(shown, QStringLiteral("folder with data"));
        else if (!MakeFolders(u.folder, check.path.parts))
            u.Refuse(shown, QStringLiteral("folder cannot be made"));
        return;
    }

    QStringList folders = check.path.parts;
    // The last part is the file's name; the parts before it are its folders.
    const QString name = folders.takeLast();
    const std::optional<QString> dir = MakeFolders(u.folder, folders);
    if (!dir) {
        u.Refuse(shown, QStringLiteral("folder cannot be made"));
        return;
    }
    const QString target = *dir + u'/' + name;
    // Called before the existence check, so the label appears even for a file that is then
    // skipped.
    if (u.hooks.started)
        u.hooks.started(name);
    const QFileInfo existing(target);
    // isSymLink is asked too because exists follows links: a dangling link still counts as an
    // existing name.
    if (existing.exists() || existing.isSymLink()) {
        // A real folder is refused; a link to a folder goes to the overwrite question, and the
        // rename later replaces the link.
        if (existing.isDir() && !existing.isSymLink()) {
            u.Refuse(shown, QStringLiteral("a folder of that name exists"));
            return;
        }
        if (!u.hooks.overwrite || !u.hooks.overwrite(name)) {
            ++u.result.skipped;
            // A skipped file still counts its size, so the percent can reach 100.
            u.Advance(size);
            return;
        }
    }
    // The part file sits in the target's folder, so the rename stays within one file system.
    std::unique_ptr<QFile> part = CreatePartFile(*dir);
    if (!part) {
        u.Fail(shown, QStringLiteral("cannot be written"));
        return;
    }
    bool writeFault = false;
    QString fault = CopyEntry(za, index, size, *part, u, &writeFault);
    // Closed before the rename, and before remove on failure.
    part->close();
    // A rename replaces a link of that name itself, never what it points to.
    if (fault.isEmpty() && std::rename(QFile::encodeName(part->fileName()).constData(),
                                       QFile::encodeName(target).constData()) != 0) {
        fault = QStringLiteral("cannot be written");
        writeFault = true;
    }
    if (!fault.isEmpty()) {
        // The part file goes on every fault. A stopped run counts nothing more, neither refused
        // nor failed.
        part->remove();
        if (u.result.stopped)
            return;
        if (writeFault)
            u.Fail(shown, fault);
        else
            u.Refuse(shown, fault);
        return;
    }
    ++u.result.unpacked;
}

// u.result.opened is set true at once, since the archive is already open.
UnpackResult UnpackArchive(zip_t* za, const QString& folder, const UnpackHooks& hooks,
                           const UnpackOptions& options)
{
    Unpacker u{folder, hooks, options, {}, Percent(hooks.progress)};
    u.result.opened = true;
    const zip_int64_t count = Lib().zip_get_num_entries(za, 0);
    // A negative count from libzip is refused along with an oversized one.
    if (count < 0 || count > options.maxEntries) {
        u.result.error = QStringLiteral("Package holds too many entries");
        return u.result;
    }
    // Every size is known before anything is written, so a package that declares more than
    // the bound is refused whole.
    std::vector<zip_stat_t> stats(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t& st = stats[size_t(i)];
        if (Lib().zip_stat_index(za, zip_uint64_t(i), 0, &st) < 0 || !(st.valid & ZIP_STAT_SIZE)) {
            u.result.error = QStringLiteral("Package is damaged");
            return u.result;
        }
        // Compared against the room left, not against a running sum. Example: bound 16 GiB, 10 GiB
        // counted, an entry of 7 GiB is more than the 6 GiB left, so the whole package is refused.
        if (st.size > zip_uint64_t(options.maxTotalBytes - u.total)) {
            u.result.error = QStringLiteral("Package is too large");
            return u.result;
        }
        u.total += qint64(st.size);
    }
    // mkpath may succeed through a link; the second check refuses that case.
    if (!QDir().mkpath(folder) || IsLinkOrMissingFolder(folder)) {
        u.result.error = QStringLiteral("Cannot create the folder ") + folder;
        return u.result;
    }
    if (!FitsOnDisk(u.total, folder, options.freeSpace)) {
        // noRoom tells the caller to show NoRoomToDecompressText rather than a plain error.
        u.result.noRoom = true;
        u.result.error = QStringLiteral("Package does not fit in the free disk space: ") +
                         QString::number(u.total) + QStringLiteral(" bytes");
        return u.result;
    }
    for (zip_int64_t i = 0; i < count && !u.result.stopped; ++i) {
        UnpackEntry(za, zip_uint64_t(i), stats[size_t(i)], u);
        // Folders and empty files copy nothing, so they would never give way otherwise.
        if (hooks.pace && !hooks.pace())
            u.result.stopped = true;
    }
    return u.result;
}

} // namespace

// Gathers the inputs, then lets zip_close do all the reading and writing; any failure removes the
// package file.
PackResult PackFiles(const QString& folder, const QStringList& files, const PackHooks& hooks)
{
    PackResult result;
    if (!Lib().loaded) {
        result.error = Lib().error;
        return result;
    }
    std::unique_ptr<QFile> package = CreateUniquePackage(folder);
    if (!package) {
        result.error = QStringLiteral("Cannot create a package in ") + folder;
        return result;
    }
    // Closes and removes the package and returns the result carrying the error.
    auto dropPackage = [&](const QString& error) {
        package->close();
        package->remove();
        result.error = error;
        return result;
    };

    Packer packer;
    packer.memo = hooks.memo;
    packer.pace = hooks.pace;
    packer.percent = Percent(hooks.progress);
    packer.sink.file = package.get();
    Lib().zip_error_init(&packer.sink.error);
    zip_error_t error;
    Lib().zip_error_init(&error);
    // Until zip_open_from_source succeeds the source stays the caller's own, so it is freed below
    // when opening fails.
    zip_source_t* sinkSource = Lib().zip_source_function_create(SinkCall, &packer.sink, &error);
    zip_t* za = sinkSource
                    ? Lib().zip_open_from_source(sinkSource, ZIP_CREATE | ZIP_TRUNCATE, &error)
                    : nullptr;
    if (!za) {
        if (sinkSource)
            Lib().zip_source_free(sinkSource);
        const QString text = ZipErrorText(&error);
        Lib().zip_error_fini(&error);
        return dropPackage(QStringLiteral("Cannot write the package: ") + text);
    }
    Lib().zip_error_fini(&error);

    // The inputs live until the archive is closed or discarded.
    std::vector<std::unique_ptr<PackInput>> inputs;
    QSet<QString> taken;
    for (const QString& path : files) {
        const QFileInfo info(path);
        QFile probe(path);
        // Probing with an open leaves out files that cannot be read now; the real read happens
        // later, in zip_close.
        if (!info.isFile() || !probe.open(QIODevice::ReadOnly))
            continue;
        probe.close();
        auto in = std::make_unique<PackInput>();
        in->packer = &packer;
        in->path = path;
        // A plain name on every system: no separators, drive marks or control characters.
        in->name = UniqueEntryName(SafeFolderName(info.fileName()), taken);
        in->size = info.size();
        in->mtime = time_t(info.lastModified().toSecsSinceEpoch());
        Lib().zip_error_init(&in->error);
        // The source refers to `in`, which inputs keeps alive. A file whose source or entry cannot
        // be made is dropped, and its PackInput is freed at the end of the iteration.
        zip_source_t* source = Lib().zip_source_function(za, InputCall, in.get());
        if (!source)
            continue;
        const zip_int64_t index =
            Lib().zip_file_add(za, in->name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            Lib().zip_source_free(source);
            continue;
        }
        // Deflate at its strongest level, 9.
        Lib().zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
        // Unix type and mode 0644 in the upper 16 bits, the layout UnpackEntry reads back.
        Lib().zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                               (TypeFile | 0644u) << 16);
        // total sums the sizes taken at adding time, which the reads never exceed.
        packer.total += in->size;
        inputs.push_back(std::move(in));
    }
    if (inputs.empty()) {
        // Discarding writes nothing, and the empty package file is removed.
        Lib().zip_discard(za);
        return dropPackage(QStringLiteral("No file to compress"));
    }
    // The files are read, compressed and written here, and every hook fires inside this call. When
    // it fails the archive stays open, so zip_discard frees it.
    if (Lib().zip_close(za) < 0) {
        const QString text =
            packer.stopped ? QStringLiteral("Stopped") : ZipErrorText(Lib().zip_get_error(za));
        Lib().zip_discard(za);
        return dropPackage(QStringLiteral("Cannot write the package: ") + text);
    }
    package->close();
    // The package file's own name, as made by CreateUniquePackage.
    result.path = package->fileName();
    result.zipped = int(inputs.size());
    for (const auto& in : inputs)
        result.names << in->name;
    // Finish runs only after success, so a failed run never shows 100.
    packer.percent.Finish();
    packer.Memo(QStringLiteral("Compressed ") + QString::number(result.zipped) +
                QStringLiteral(" file(s) successfully"));
    return result;
}

// ZIP_CHECKCONS has libzip check the archive's consistency while opening it.
UnpackResult UnpackPackage(const QString& package, const QString& folder, const UnpackHooks& hooks,
                           const UnpackOptions& options)
{
    if (!Lib().loaded)
        return UnpackResult{.error = Lib().error};
    int code = 0;
    zip_t* za =
        Lib().zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        zip_error_t error;
        // The code set by zip_open becomes a zip_error_t so that its message can be read.
        Lib().zip_error_init_with_code(&error, code);
        UnpackResult result;
        result.error = QStringLiteral("Cannot read the package: ") + ZipErrorText(&error);
        Lib().zip_error_fini(&error);
        return result;
    }
    UnpackResult result = UnpackArchive(za, folder, hooks, options);
    // Opened read-only, so discarding writes nothing back.
    Lib().zip_discard(za);
    // A package stopped half-way, or with a file the disk did not take, still holds what
    // was not unpacked.
    if (options.removePackageWhenUnpacked && result.unpacked > 0 && !result.stopped &&
        result.failed == 0)
        QFile::remove(package);
    return result;
}

// The buffer source is made with freep 0, so it does not free package's bytes; the archive is
// discarded before returning, while the data is still held. This form never removes anything.
UnpackResult UnpackPackageData(const QByteArray& package, const QString& folder,
                               const UnpackHooks& hooks, const UnpackOptions& options)
{
    if (!Lib().loaded)
        return UnpackResult{.error = Lib().error};
    UnpackResult result;
    zip_error_t error;
    Lib().zip_error_init(&error);
    zip_source_t* source = Lib().zip_source_buffer_create(package.constData(),
                                                          zip_uint64_t(package.size()), 0, &error);
    zip_t* za =
        source ? Lib().zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!za) {
        if (source)
            Lib().zip_source_free(source);
        result.error = QStringLiteral("Cannot read the package: ") + ZipErrorText(&error);
        Lib().zip_error_fini(&error);
        return result;
    }
    Lib().zip_error_fini(&error);
    result = UnpackArchive(za, folder, hooks, options);
    Lib().zip_discard(za);
    return result;
}

// The question shown before an existing file is replaced; the name is put in brackets.
QString OverwriteQuestion(const QString& name)
{
    return QStringLiteral("The file [") + name +
           QStringLiteral("] already exists, overwrite this file?");
}

QString OverwriteCaption()
{
    return QStringLiteral("Overwrite?");
}

QString DecompressingPackageText()
{
    return QStringLiteral("Decompressing File Package");
}

QString DecompressingFileText(const QString& name)
{
    return QStringLiteral("Decompressing File: ") + name;
}

// Example: 3 gives "Total of 3 file(s) decompressed".
QString DecompressedText(int count)
{
    return QStringLiteral("Total of ") + QString::number(count) +
           QStringLiteral(" file(s) decompressed");
}

QString DecompressionCompleteText()
{
    return QStringLiteral("Decompression complete!");
}

// Shown when UnpackResult.noRoom is set.
QString NoRoomToDecompressText()
{
    return QStringLiteral("Not enough free disk space to decompress the package");
}

} // namespace Transfer
