/*
 * The logon wizard's page rules as free functions with no widget state. CheckPage routes the page
 * that Next leaves to the check of that page's one edit. NextPage, PreviousPage and PageLook work
 * out where the buttons lead and how they look from the page index alone.
 */
#include "core/RegInfoChecks.h"

#include "core/DataUnit.h"


std::optional<RegInfoMessage> CheckUserName(const QString& name)
{
    if (name.size() >= kNameMinLength && IsValidUserName(name))
        return std::nullopt;
    return RegInfoMessage{QStringLiteral("Username Error"),
                          QStringLiteral("Usernames must consist of at least 6 characters, only "
                                         "letters and numbers are allowed.")};
}

std::optional<RegInfoMessage> CheckPassword(const QString& password)
{
    // The password is held to the user name's rule: at least kNameMinLength characters, and
    // accepted by IsValidUserName.
    if (password.size() >= kNameMinLength && IsValidUserName(password))
        return std::nullopt;
    return RegInfoMessage{QStringLiteral("Password Error"),
                          QStringLiteral("Passwords must consist of at least 6 characters, only "
                                         "letters and numbers are allowed.   \rPlease enter the "
                                         "password you used when registering.")};
}

std::optional<RegInfoMessage> CheckAuthentication(const QString& code)
{
    if (!code.isEmpty())
        return std::nullopt;
    return RegInfoMessage{QStringLiteral("Authentication Error"),
                          QStringLiteral("Please enter the authentication code you received in "
                                         "your registration email.")};
}

std::optional<RegInfoMessage> CheckPage(int page, const RegInfoEntries& entries)
{
    switch (page) {
    case rpUserName:
        return CheckUserName(entries.userName);
    case rpPassword:
        return CheckPassword(entries.password);
    case rpAuthentication:
        return CheckAuthentication(entries.authentication);
    default:
        return std::nullopt;
    }
}

bool IsLastPage(int page)
{
    // With six pages, page 5 (rpRating) and any index beyond it count as last, so Next there reads
    // "Finish".
    return page >= kRegInfoPageCount - 1;
}

int NextPage(int page)
{
    // Clamped into 0..5: Next from page 5 stays at 5, and Back from 0 stays at 0.
    return std::clamp(page + 1, 0, kRegInfoPageCount - 1);
}

int PreviousPage(int page)
{
    return std::clamp(page - 1, 0, kRegInfoPageCount - 1);
}

RegInfoPageLook PageLook(int page)
{
    return {IsLastPage(page) ? QStringLiteral("Finish") : QStringLiteral("Next >>"), page > 0};
}

int ListIndexFromStored(const QString& stored, int count)
{
    bool ok = false;
    const int index = stored.toInt(&ok);
    // With count 3, "2" gives 2, while "3", "-1" and "x" all give 0.
    return ok && index >= 0 && index < count ? index : 0;
}

QString WebSitePage(const QString& site, const QString& page)
{
    // A site ending in "/" gets the page appended directly; otherwise one "/" is put between them.
    if (site.endsWith(QLatin1Char('/')))
        return site + page;
    return site + QLatin1Char('/') + page;
}
