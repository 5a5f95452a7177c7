/*
 * Wraps SQLite's C interface in owning types. A Connection holds the database handle, and a
 * Statement prepares SQL on it, binds parameters by name, steps through rows and reads their
 * columns. Result codes that mean failure become Error objects through DatabaseError, which keeps
 * a full disk apart from other failures. Text passes through TrimTrailingBlanks both when bound
 * and when read, so the two sides agree. WorkBound limits how long statements on a connection may
 * run.
 */
#include "store/Sqlite.h"

#include <sqlite3.h>

#include <strings.h>

namespace kestrel::sqlite {

std::string_view TrimTrailingBlanks(std::string_view text)
{
    std::size_t end = text.size();
    // The cast matters: bytes of multi-byte UTF-8 characters are negative where char is signed and
    // would count as blanks. "Bar \n" gives "Bar", and a text of blanks only gives an empty view.
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    return text.substr(0, end);
}

void ConnectionCloser::operator()(sqlite3* db) const
{
    // With statements still unfinalized, this variant puts off the real close until the last one
    // is gone, so a Statement may be destroyed after its Connection.
    sqlite3_close_v2(db);
}

void StatementFinalizer::operator()(sqlite3_stmt* stmt) const
{
    sqlite3_finalize(stmt);
}

void Connection::Open(const std::string& path)
{
    open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void Connection::OpenReadOnly(const std::string& path)
{
    open(path, SQLITE_OPEN_READONLY);
}

void Connection::OpenImmutable(const std::string& path)
{
    // As a URI, so the name's '%', '?' and '#' are written as escapes.
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        // Each of these would change how the URI is split or decoded. '#' is 0x23, so "a#1.db"
        // becomes "a%231.db".
        if (c == '%' || c == '?' || c == '#') {
            uri += '%';
            uri += hex[static_cast<unsigned char>(c) >> 4];
            uri += hex[static_cast<unsigned char>(c) & 0x0F];
        } else {
            uri += c;
        }
    }
    open(uri + "?mode=ro&immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

namespace {

ErrorData engineData(const std::string& message)
{
    ErrorData data;
    data.EngineMessage = message;
    return data;
}

} // namespace

Error DatabaseError(const std::string& message)
{
    return Error(ErrorKind::Database, message);
}

Error DatabaseError(const std::string& message, int resultCode)
{
    // The low byte of an extended code is its primary code: 778, a failed write, masks to 10, the
    // general I/O error, and so stays of kind Database.
    return Error((resultCode & 0xff) == SQLITE_FULL ? ErrorKind::DiskFull : ErrorKind::Database, message,
                 engineData(message));
}

bool IsDatabaseError(const Error& error) noexcept
{
    return error.Kind() == ErrorKind::Database || error.Kind() == ErrorKind::DiskFull;
}

void Connection::open(const std::string& path, int mode)
{
    // The old database is let go first, so a failed open leaves the connection closed and not on
    // the previous file.
    Close();
    sqlite3* raw = nullptr;
    // FULLMUTEX lets threads share the handle, and NOFOLLOW refuses a path that is a symbolic
    // link.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, mode | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    // Owned from here on, so a failed open still closes the handle.
    std::unique_ptr<sqlite3, ConnectionCloser> db(raw);
    if (rc != SQLITE_OK) {
        // The handle is null when SQLite could not allocate one; the text then comes from the
        // result code.
        const std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw DatabaseError(message + ": " + path);
    }
    sqlite3_extended_result_codes(raw, 1);
    m_db = std::move(db);
}

// The timeout, 60 seconds, belongs to the handle: call this after each open, as it does nothing on
// a closed connection.
void Connection::WaitForWriters()
{
    if (m_db)
        sqlite3_busy_timeout(m_db.get(), 60'000);
}

void Connection::Close()
{
    m_db.reset();
}

// The text may hold several statements. They run in order up to the first failure, and those
// before it keep their effect unless a surrounding transaction is rolled back.
void Connection::Execute(const std::string& sql)
{
    if (!m_db)
        throw DatabaseError("The database is not open.");
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        // SQLite allocated this text, so it is freed here, after the copy and before the throw.
        sqlite3_free(error);
        throw DatabaseError(message, rc);
    }
}

WorkBound::WorkBound(const Connection& db, long long budget, const std::atomic_bool* stop)
    : m_db(db.Handle()), m_left(budget / Step + 1), m_stop(stop)
{
    // A connection has a single progress handler, so only one WorkBound may be active on it at a
    // time. The engine keeps the pointer to this object until the destructor removes it.
    sqlite3_progress_handler(m_db, Step, &WorkBound::check, this);
}

WorkBound::~WorkBound()
{
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

// A nonzero result interrupts the running statement. With a budget of 5000 the count starts at 6,
// so five looks pass and the sixth stops the work, after about 6000 instructions. The count is not
// renewed between statements: once spent, later ones stop at their first look.
int WorkBound::check(void* self)
{
    auto* bound = static_cast<WorkBound*>(self);
    if (--bound->m_left <= 0)
        return 1;
    return bound->m_stop && bound->m_stop->load(std::memory_order_relaxed) ? 1 : 0;
}

Statement::Statement(const Connection& db, const std::string& sql) : m_db(db.Handle())
{
    if (!m_db)
        throw DatabaseError("The database is not open.");
    sqlite3_stmt* raw = nullptr;
    // The tail is not asked for, so only the first statement in the text is compiled.
    const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    m_stmt.reset(raw);
    check(rc);
    // Blank or comment-only text prepares without an error but yields no statement.
    if (!m_stmt)
        throw DatabaseError("The statement is empty.");
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw DatabaseError(sqlite3_errmsg(m_db), rc);
}

int Statement::parameterIndex(std::string_view name) const
{
    const std::string key = ":" + std::string(name);
    // Parameters count from 1, so 0 means not found. The name must match in case, unlike column
    // names.
    const int index = sqlite3_bind_parameter_index(m_stmt.get(), key.c_str());
    if (index == 0)
        throw DatabaseError("Parameter '" + std::string(name) + "' not found");
    return index;
}

void Statement::BindInt(std::string_view name, std::int32_t value)
{
    check(sqlite3_bind_int(m_stmt.get(), parameterIndex(name), value));
}

void Statement::BindText(std::string_view name, std::string_view value)
{
    const std::string_view trimmed = TrimTrailingBlanks(value);
    // "" rather than a null pointer, so an empty text is never bound as NULL.
    check(sqlite3_bind_text(m_stmt.get(), parameterIndex(name), trimmed.empty() ? "" : trimmed.data(),
                            static_cast<int>(trimmed.size()), SQLITE_TRANSIENT));
}

bool Statement::Step()
{
    // Not being on a row means that execution starts afresh, so cached column names may be out of
    // date.
    if (!m_hasRow)
        m_columnNames.clear();
    const int rc = sqlite3_step(m_stmt.get());
    m_hasRow = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The message is copied before the reset, which also leaves the statement ready to be
        // stepped again.
        const std::string message = sqlite3_errmsg(m_db);
        sqlite3_reset(m_stmt.get());
        throw DatabaseError(message, rc);
    }
    return m_hasRow;
}

void Statement::Reset()
{
    sqlite3_reset(m_stmt.get());
    // A reset alone keeps the bound values. Clearing them makes each parameter NULL until it is
    // bound again.
    sqlite3_clear_bindings(m_stmt.get());
    m_hasRow = false;
}

int Statement::ColumnCount() const
{
    return sqlite3_column_count(m_stmt.get());
}

std::string Statement::ColumnName(int index) const
{
    const char* name = sqlite3_column_name(m_stmt.get(), index);
    return name ? name : "";
}

int Statement::ColumnIndex(std::string_view name) const
{
    if (m_columnNames.empty()) {
        const int count = ColumnCount();
        for (int i = 0; i < count; ++i)
            m_columnNames.push_back(ColumnName(i));
    }
    for (std::size_t i = 0; i < m_columnNames.size(); ++i) {
        const std::string& column = m_columnNames[i];
        // Sizes are compared first because the view need not end in a null character. If two
        // columns share a name, the first one wins.
        if (column.size() == name.size() && strncasecmp(column.data(), name.data(), name.size()) == 0)
            return static_cast<int>(i);
    }
    throw DatabaseError("Field '" + std::string(name) + "' not found");
}

std::int32_t Statement::ColumnInt(int index) const
{
    return sqlite3_column_int(m_stmt.get(), index);
}

std::string_view Statement::columnView(int index) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), index));
    if (!text)
        return {};
    // Asked for after the text, since reading the text may convert the value and change its byte
    // count.
    const auto length = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt.get(), index));
    return TrimTrailingBlanks(std::string_view(text, length));
}

std::string Statement::ColumnText(int index) const
{
    return std::string(columnView(index));
}

void Statement::AppendColumnText(int index, std::string& out) const
{
    out.append(columnView(index));
}

} // namespace kestrel::sqlite
