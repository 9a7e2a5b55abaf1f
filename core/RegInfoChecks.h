#pragma once

#include <QString>
#include <optional>

// The logon wizard's decisions, without its widgets: what each page accepts, where Next and
// Back lead and how the buttons look on each page.

// The pages in order; the index is the step number.
enum RegInfoPage
{
    rpWelcome = 0,
    rpUserName = 1,
    rpPassword = 2,
    rpAuthentication = 3,
    rpGender = 4,
    rpRating = 5,
};
constexpr int kRegInfoPageCount = 6;

// Entries of the gender and rating lists; the item index is what is stored and sent.
constexpr int kGenderCount = 3; // TGender: 0 couple, 1 female, 2 male
constexpr int kRatingCount = 3; // TRating: 0 "(G)", 1 "(R)", 2 "(A)"

// The user name edit takes no more characters than this.
constexpr int kUserNameMaxLength = 64;
constexpr int kNameMinLength = 6;

// A message box the wizard shows when a page's entry is refused (always the error icon).
struct RegInfoMessage
{
    QString caption;
    QString text;
};

// nullopt when the entry passes; otherwise the box to show before the edit is emptied.
std::optional<RegInfoMessage> CheckUserName(const QString& name);
std::optional<RegInfoMessage> CheckPassword(const QString& password);
// Any code that is not empty passes, whatever its characters.
std::optional<RegInfoMessage> CheckAuthentication(const QString& code);

// What the wizard holds while the member moves through it.
struct RegInfoEntries
{
    QString userName;
    QString password;
    QString authentication;
};

// The check of the page that Next leaves; pages without an edit always pass.
std::optional<RegInfoMessage> CheckPage(int page, const RegInfoEntries& entries);

// True when Next on this page finishes the wizard instead of moving on.
bool IsLastPage(int page);
// The page Next (after its check) and Back lead to; they stay within the pages.
int NextPage(int page);
int PreviousPage(int page);

// How the buttons look once a page is shown.
struct RegInfoPageLook
{
    QString nextCaption; // "Next >>" or "Finish"
    bool backEnabled = false;
};
RegInfoPageLook PageLook(int page);

// The list item for a stored Rating or Sex: its decimal index when it names an entry of a list
// of `count`, else the first entry, so Finish never stores an index the network cannot list.
int ListIndexFromStored(const QString& stored, int count);

// The address of a page of the network's web site ("register.html").
QString WebSitePage(const QString& site, const QString& page);
