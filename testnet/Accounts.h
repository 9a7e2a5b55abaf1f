#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A member account of the test network. Rating and gender are not stored: they are whatever
// the client sends at logon.
struct Account
{
    QString name;
    QString password;
    QString auth;
    bool isOperator = false;
};

// The accounts the main server checks logons against: some added in code, some read from an
// accounts file (one account a line: name password authcode [operator]).
class AccountBook
{
public:
    void add(const Account& account);
    // Reads the file and replaces the accounts of any file read before; the accounts added
    // in code stay. On failure nothing changes and `error` says why.
    bool loadFile(const QString& path, QString* error = nullptr);
    // Reads the last loaded file again; true when there is none.
    bool reload(QString* error = nullptr);

    std::optional<Account> find(const QString& name) const;
    // The account when name, password and authentication code all match.
    std::optional<Account> check(const QString& name, const QString& password,
                                 const QString& auth) const;
    bool isOperator(const QString& name) const;
    int size() const { return int(m_added.size() + m_fromFile.size()); }

    // Parses the text of an accounts file; nullopt and `error` on the first bad line.
    static std::optional<QList<Account>> parse(const QString& text, QString* error = nullptr);
    // A name that can travel in a listing: no blanks, no braces or angle brackets.
    static bool isValidName(const QString& name);

private:
    QHash<QString, Account> m_added;
    QHash<QString, Account> m_fromFile;
    QString m_path;
};
