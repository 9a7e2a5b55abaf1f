/*
 * Keeps two name-keyed maps of accounts: one filled by add, and one that each successful file load
 * replaces as a whole. find looks in the added map first. loadFile parses the whole text before it
 * touches any state, so a bad file leaves the earlier file's accounts in place, and reload repeats
 * the last path that loaded. check compares the password and the code in a time that does not
 * depend on where they differ, and it makes both comparisons before it decides.
 */
#include "testnet/Accounts.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Equal texts, compared in a time that does not depend on where they differ.
bool sameSecret(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // A length mismatch is folded into diff, so a prefix never matches: "ab" against "abc" gives 2
    // ^ 3 = 1, which is nonzero.
    unsigned diff = unsigned(x.size() ^ y.size());
    // The loop runs over the shorter length only, so it never indexes past either array.
    const qsizetype n = qMin(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i)
        diff |= unsigned(uchar(x[i]) ^ uchar(y[i]));
    return diff == 0;
}

} // namespace

void AccountBook::add(const Account& account)
{
    m_added.insert(account.name, account);
}

bool AccountBook::loadFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const auto accounts = parse(QString::fromUtf8(file.readAll()), error);
    if (!accounts) {
        if (error)
            *error = path + QStringLiteral(": ") + *error;
        return false;
    }
    // The old file's accounts are cleared only after the new text parsed.
    m_fromFile.clear();
    for (const Account& a : *accounts)
        m_fromFile.insert(a.name, a);
    // The path is stored only on success, so reload retries the last file that loaded.
    m_path = path;
    return true;
}

bool AccountBook::reload(QString* error)
{
    // With no file loaded, this returns true without any I/O. A failing reload keeps the accounts
    // as they were.
    return m_path.isEmpty() || loadFile(m_path, error);
}

std::optional<Account> AccountBook::find(const QString& name) const
{
    // An account added in code wins over a file's account of the same name.
    if (auto it = m_added.constFind(name); it != m_added.cend())
        return *it;
    if (auto it = m_fromFile.constFind(name); it != m_fromFile.cend())
        return *it;
    return std::nullopt;
}

std::optional<Account> AccountBook::check(const QString& name, const QString& password,
                                          const QString& auth) const
{
    auto account = find(name);
    if (!account)
        return std::nullopt;
    // Both comparisons run before the test, so the work does not vary with which secret is wrong.
    const bool passwordOk = sameSecret(account->password, password);
    const bool authOk = sameSecret(account->auth, auth);
    if (!passwordOk || !authOk)
        return std::nullopt;
    return account;
}

bool AccountBook::isOperator(const QString& name) const
{
    const auto account = find(name);
    return account && account->isOperator;
}

bool AccountBook::isValidName(const QString& name)
{
    // Built once. Rejects whitespace, braces, angle brackets and control characters.
    static const QRegularExpression bad(QStringLiteral("[\\s{}<>]|[\\x00-\\x1f]"));
    // The length is counted in UTF-16 code units.
    return !name.isEmpty() && name.size() <= 64 && !name.contains(bad);
}

std::optional<QList<Account>> AccountBook::parse(const QString& text, QString* error)
{
    QList<Account> accounts;
    QSet<QString> names;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Splitting on '\n' alone is enough for CRLF files, because trimming removes the trailing
        // '\r'.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Fields are split at any run of whitespace, so a password or code cannot hold a blank.
        const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")));
        auto fail = [&](const QString& why) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return std::nullopt;
        };
        if (f.size() < 3 || f.size() > 4)
            return fail(QStringLiteral("expected: name password authcode [operator]"));
        if (f.size() == 4 && f[3] != QLatin1String("operator"))
            return fail(QStringLiteral("the fourth field can only be \"operator\""));
        if (!isValidName(f[0]))
            return fail(QStringLiteral("the name holds a character a listing cannot carry"));
        // Only duplicates within this text are caught. A name also added in code is allowed, and
        // find prefers the added account.
        if (names.contains(f[0]))
            return fail(QStringLiteral("the name is listed twice"));
        names.insert(f[0]);
        // The operator flag is set exactly when the fourth field is present, since that field was
        // already checked.
        accounts.append(Account{f[0], f[1], f[2], f.size() == 4});
    }
    return accounts;
}
