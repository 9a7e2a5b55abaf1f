/*
 * Runs the logon-information wizard: six pages in a stacked widget, each made from one entry of
 * m_pages (its texts, its control and a hint) and laid out the first time it is reached.
 * Construction builds the frame, reads the stored values into members and selects the welcome
 * page; FormShow then copies those values into the controls and centres the window. Next checks
 * the current page through CheckPage and either moves on or reports the problem and clears the
 * edit. On the last page, Finish writes the five values to the store and copies them into the
 * caller's settings. FCancelled stays true unless Finish runs.
 */
#include "ui/main/regInfo.h"

#include "conversation/ColorText.h"
#include "core/RegDataUnit.h"
#include "kivversion.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "ui/main/MainWidgets.h"
#include "ui/platform/WindowFrame.h"
#include "ui/platform/WizardFrame.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The store section under which all five logon values are read and written.
const QString kUser = QStringLiteral("User");
// Finish shows this warning when any of its writes failed.
const QString NotStoredText =
    QStringLiteral("Your logon information could not be saved. You are logged on with it now, "
                   "but you will be asked for it again the next time the messenger starts.");

// The designed client size handed to BuildWizardFrame.
constexpr int kClientWidth = 489;
constexpr int kClientHeight = 354;
// A page without its texts yet: its control is its child from the start, so the caller can
// fill and read it at once.
QWidget* makePage(QStackedWidget* pages, QWidget* control)
{
    auto* page = new QWidget(pages);
    // The control was created without a parent; from here on it belongs to the page and is deleted
    // with it.
    control->setParent(page);
    // Pages are added in m_pages order, so a stack index and an m_pages index always name the same
    // page, as BuildPage requires.
    pages->addWidget(page);
    return page;
}

} // namespace

// The owner is only stored; FormShow uses it to centre the wizard.
TfrmRegInfo::TfrmRegInfo(MemberContext& ctx, MainSettings& settings, QWidget* owner,
                         LogFunction log)
    // No parent: the wizard has its own taskbar button, like a window of the desktop.
    : FirstShow(nullptr), m_ctx(ctx), m_settings(settings), m_owner(owner), m_log(std::move(log))
{
    setObjectName(QStringLiteral("frmRegInfo"));
    setWindowTitle(QStringLiteral("Logon Information"));
    SetDialogFrame(this);
    // Even without a parent, the wizard blocks input to every other window of the application
    // while it is open.
    setWindowModality(Qt::ApplicationModal);
    BuildForm();
    LoadValues();
    PageC->setCurrentIndex(rpWelcome);
    // currentChanged fires only when the index changes, so the first page's captions, Back state
    // and focus are applied by this direct call.
    PageCChange(rpWelcome);
    // Any close other than a successful Finish leaves this true, so the close box also counts as
    // Cancel.
    FCancelled = true;
}

void TfrmRegInfo::BuildForm()
{
    // The banner picture beside the program; without it the panel stays plain.
    const WizardFrame frame = BuildWizardFrame(this, QSize(kClientWidth, kClientHeight),
                                               m_ctx.programDir + QStringLiteral("wizlogon.jpg"),
                                               QColor::fromRgb(ColorToRgb(clKivPanel)));
    ImgLogo = frame.ImgLogo;
    PageC = frame.PageC;
    ButBack = frame.ButBack;
    Button1 = frame.Button1;
    Button2 = frame.Button2;

    // The button starts without a parent and becomes the welcome page's child in makePage.
    ButReg =
        MakeWizardButton(QStringLiteral("ButReg"), QStringLiteral("Register &Online"), nullptr);
    // Each entry holds the page's paragraphs, its control and the hint shown beneath them; the
    // order of the entries is the order of the pages.
    m_pages.append({{QStringLiteral("This wizard will help you enter your logon information for "
                                    "the KIV Server. You would have received this information via "
                                    "email when you registered online."),
                     QStringLiteral("If you have not yet registered, please use the \"Register "
                                    "Online\" button to register with the network. Once "
                                    "registered, you can then fill in the information needed to "
                                    "logon to the network.")},
                    ButReg,
                    WizardNextHint});

    EditUser = new QLineEdit;
    EditUser->setObjectName(QStringLiteral("EditUser"));
    EditUser->setMaxLength(kUserNameMaxLength);
    EditUser->setMinimumWidth(220);
    m_pages.append({{QStringLiteral("Enter the Username you registered. Your username is case "
                                    "sensitive and can contain only letters and numbers. Your "
                                    "username must be between 6 and 64 characters long.")},
                    EditUser,
                    WizardNextHint});

    EditPass = new QLineEdit;
    EditPass->setObjectName(QStringLiteral("EditPass"));
    EditPass->setEchoMode(QLineEdit::Password);
    EditPass->setMaxLength(32767); // the widget's own bound: no limit of the wizard
    EditPass->setMinimumWidth(220);
    m_pages.append({{QStringLiteral("Enter the Password you registered with. Your password is "
                                    "case sensitive and can contain only letters and numbers. "
                                    "Your password must be between 6 and 64 characters long.")},
                    EditPass,
                    WizardNextHint});

    EditAuth = new QLineEdit;
    EditAuth->setObjectName(QStringLiteral("EditAuth"));
    // This is QLineEdit's own default length, as for the password.
    EditAuth->setMaxLength(32767);
    EditAuth->setMinimumWidth(220);
    m_pages.append({{QStringLiteral("Please enter your authentication code. You will have "
                                    "received this code in the registration email you. This code "
                                    "is necessary to logon to the network.")},
                    EditAuth,
                    WizardNextHint});

    ComboGender = new QComboBox;
    ComboGender->setObjectName(QStringLiteral("ComboGender"));
    // The stored Sex value is the index in this list, so reordering the entries would change the
    // meaning of values already stored.
    ComboGender->addItems(
        {QStringLiteral("Couple"), QStringLiteral("Female"), QStringLiteral("Male")});
    ComboGender->setMinimumWidth(220);
    m_pages.append({{QStringLiteral("Please select the way you would like to be listed on the "
                                    "network. This simply allows the network to determine which "
                                    "gender category to list you in.")},
                    ComboGender,
                    WizardNextHint});

    ComboRate = new QComboBox;
    ComboRate->setObjectName(QStringLiteral("ComboRate"));
    // As with gender, the stored Rating is the index here; for example, "(R) Restricted Chat" is
    // stored as "1".
    ComboRate->addItems({QStringLiteral("(G) Good Clean Chat"),
                         QStringLiteral("(R) Restricted Chat"),
                         QStringLiteral("(A) Adult Only Chat")});
    ComboRate->setMinimumWidth(220);
    m_pages.append({{QStringLiteral("Please select the rating of chat content you will be "
                                    "engaged in. This allows other users to determine content for "
                                    "messaging as well as your cam content.")},
                    ComboRate,
                    QStringLiteral("Click \"Finsh\" to apply changes.")});

    // Only the page in view is laid out: the stack sizes itself by every page it holds, and
    // laying out the word-wrapped texts of pages not yet seen would slow the wizard's opening.
    for (const PageText& page : m_pages)
        makePage(PageC, page.control);
    // At first only the welcome page is filled; the others are filled as they are reached.
    BuildPage(rpWelcome);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ButBack, &QPushButton::clicked, this, [this] { ButBackClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(ButReg, &QPushButton::clicked, this, [this] { ButRegClick(); });
    connect(PageC, &QStackedWidget::currentChanged, this, [this](int page) {
        // The page is filled before its look is applied, so the focus set by PageCChange lands on
        // a control that is already laid out.
        BuildPage(page);
        PageCChange(page);
    });
}

void TfrmRegInfo::BuildPage(int index)
{
    // An index out of range is ignored. The built flag makes each page filled at most once,
    // however often it is reached.
    if (index < 0 || index >= m_pages.size() || m_pages[index].built)
        return;
    PageText& text = m_pages[index];
    text.built = true;
    FillWizardPage(PageC->widget(index), text.texts, text.control, text.hint);
}

void TfrmRegInfo::LoadValues()
{
    // A value of the wrong type is logged and reads as empty, so the member can enter it again.
    const TReg reg(m_ctx, m_log);
    // Text values default to empty; the two list indices default to "0".
    m_userName = reg.ReadString(kUser, QStringLiteral("UserName"), {});
    m_password = reg.ReadProtected(kUser, QStringLiteral("Password"), {});
    m_authentication = reg.ReadProtected(kUser, QStringLiteral("Authentication"), {});
    const QString rating = reg.ReadString(kUser, QStringLiteral("Rating"), QStringLiteral("0"));
    const QString sex = reg.ReadString(kUser, QStringLiteral("Sex"), QStringLiteral("0"));
    // An index outside the lists selects the first entry, so Finish never stores -1.
    m_rating = ListIndexFromStored(rating, kRatingCount);
    m_gender = ListIndexFromStored(sex, kGenderCount);
}

void TfrmRegInfo::FormShow()
{
    // Each showing resets the controls to the values read at construction.
    EditUser->setText(m_userName);
    EditPass->setText(m_password);
    EditAuth->setText(m_authentication);
    ComboGender->setCurrentIndex(m_gender);
    ComboRate->setCurrentIndex(m_rating);

    CentreOnDesktop(this, m_owner);
    // The current page's look and focus are applied again now that the window is shown.
    PageCChange(PageC->currentIndex());
}

// Only the three text pages have an edit. The other pages return null, so a refusal there clears
// nothing.
QLineEdit* TfrmRegInfo::PageEdit(int page) const
{
    switch (page) {
    case rpUserName:
        return EditUser;
    case rpPassword:
        return EditPass;
    case rpAuthentication:
        return EditAuth;
    default:
        return nullptr;
    }
}

QWidget* TfrmRegInfo::PageFocus(int page) const
{
    switch (page) {
    case rpWelcome:
        // On the welcome page focus goes to Register Online, the page's only control.
        return ButReg;
    case rpGender:
        return ComboGender;
    case rpRating:
        return ComboRate;
    default:
        return PageEdit(page);
    }
}

void TfrmRegInfo::PageCChange(int page)
{
    // PageLook gives Next's caption and whether Back is enabled for this page.
    const RegInfoPageLook look = PageLook(page);
    Button1->setText(look.nextCaption);
    ButBack->setEnabled(look.backEnabled);
    if (QWidget* focus = PageFocus(page))
        focus->setFocus(Qt::OtherFocusReason);
}

void TfrmRegInfo::Button1Click()
{
    const int page = PageC->currentIndex();
    if (IsLastPage(page)) {
        // Finish as written always returns true, so the last page always closes the wizard as not
        // cancelled.
        if (Finish()) {
            FCancelled = false;
            close();
        }
        return;
    }
    // All three entries are passed; CheckPage decides by page which of them to judge.
    const RegInfoEntries entries{EditUser->text(), EditPass->text(), EditAuth->text()};
    if (const auto refused = CheckPage(page, entries)) {
        m_ctx.prompts->message(this, refused->caption, refused->text, Prompts::Icon::Error,
                               Prompts::Buttons::Ok);
        // The refused entry is cleared and focused so it can be typed again; the page does not
        // change.
        if (QLineEdit* edit = PageEdit(page)) {
            edit->clear();
            edit->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    ShowPage(NextPage(page));
}

void TfrmRegInfo::ShowPage(int page)
{
    // Laid out before it is shown, so it shows whole at once.
    BuildPage(page);
    PageC->setCurrentIndex(page);
}

bool TfrmRegInfo::Finish()
{
    const QString userName = EditUser->text();
    const QString password = EditPass->text();
    const QString code = EditAuth->text();
    // The combo indices are stored as decimal text, for example "2" for Male.
    const QString rating = QString::number(ComboRate->currentIndex());
    const QString sex = QString::number(ComboGender->currentIndex());
    TReg reg(m_ctx, m_log);
    // Every value is tried; each failure is logged by the store.
    bool stored = reg.WriteString(kUser, QStringLiteral("UserName"), userName);
    stored &= reg.WriteProtected(kUser, QStringLiteral("Password"), password);
    stored &= reg.WriteProtected(kUser, QStringLiteral("Authentication"), code);
    stored &= reg.WriteString(kUser, QStringLiteral("Rating"), rating);
    stored &= reg.WriteString(kUser, QStringLiteral("Sex"), sex);
    // The logon goes on with what was entered; the member learns it is not kept.
    if (!stored && m_ctx.prompts)
        m_ctx.prompts->message(this, QStringLiteral("Logon Information"), NotStoredText,
                               Prompts::Icon::Warning, Prompts::Buttons::Ok);
    // The settings take the entered values whatever the store did, so this session logs on with
    // them.
    m_settings.FUserName = userName;
    m_settings.FPassword = password;
    m_settings.FAuthentication = code;
    m_settings.FRating = rating;
    m_settings.FSex = sex;
    return true;
}

void TfrmRegInfo::ButBackClick()
{
    ShowPage(PreviousPage(PageC->currentIndex()));
}

void TfrmRegInfo::Button2Click()
{
    // Cancel closes without writing anything to the store or the settings.
    FCancelled = true;
    close();
}

void TfrmRegInfo::ButRegClick()
{
    // Opens the register.html page of the program's web site, or tells the member through prompts
    // when it cannot be opened.
    OpenUrlOrTell(m_ctx.shell, m_ctx.prompts, this,
                  WebSitePage(QStringLiteral(KIV_WEB_SITE), QStringLiteral("register.html")));
}

void TfrmRegInfo::Log(const QString& text) const
{
    // When no log function was given, messages are dropped.
    if (m_log)
        m_log(text);
}
