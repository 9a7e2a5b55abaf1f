#include "ui/main/regInfo.h"

#include "conversation/ColorText.h"
#include "core/RegDataUnit.h"
#include "kivversion.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "ui/platform/WizardParts.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kUser = QStringLiteral("User");
const QString NotStoredText =
    QStringLiteral("Your logon information could not be saved. You are logged on with it now, "
                   "but you will be asked for it again the next time the messenger starts.");

constexpr int kClientWidth = 489;
constexpr int kClientHeight = 354;
constexpr int kBannerWidth = 131;

// One page: its texts, its control, and the hint at the bottom.
QWidget* makePage(QStackedWidget* pages, const QStringList& texts, QWidget* control,
                  const QString& hint)
{
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 8);
    layout->setSpacing(10);
    for (const QString& text : texts)
        layout->addWidget(MakeWizardText(text, page));
    control->setParent(page);
    layout->addWidget(control, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addWidget(MakeWizardText(hint, page));
    pages->addWidget(page);
    return page;
}

} // namespace

TfrmRegInfo::TfrmRegInfo(MemberContext& ctx, MainSettings& settings, QWidget* owner,
                         LogFunction log)
    // No parent: the wizard has its own taskbar button, like a window of the desktop.
    : QDialog(nullptr), m_ctx(ctx), m_settings(settings), m_owner(owner), m_log(std::move(log))
{
    setObjectName(QStringLiteral("frmRegInfo"));
    setWindowTitle(QStringLiteral("Logon Information"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    BuildForm();
    LoadValues();
    PageC->setCurrentIndex(rpWelcome);
    PageCChange(rpWelcome);
    FCancelled = true;
}

void TfrmRegInfo::BuildForm()
{
    // The banner picture beside the program; without it the panel stays plain.
    const WizardFrame frame = MakeWizardFrame(
        this, kClientWidth, kClientHeight, m_ctx.programDir + QStringLiteral("logo.jpg"),
        QColor::fromRgb(ColorToRgb(clKivPanel)), kBannerWidth);
    ImgLogo = frame.banner;
    PageC = frame.pages;
    QVBoxLayout* right = frame.right;
    PageC->setFocusPolicy(Qt::NoFocus);

    const QString next = QStringLiteral("Click \"Next\" to continue...");

    ButReg =
        MakeWizardButton(QStringLiteral("ButReg"), QStringLiteral("Register &Online"), nullptr);
    makePage(PageC,
             {QStringLiteral("This wizard will help you enter your logon information for the KIV "
                             "Server. You would have received this information via email when "
                             "you registered online."),
              QStringLiteral("If you have not yet registered, please use the \"Register Online\" "
                             "button to register with the network. Once registered, you can then "
                             "fill in the information needed to logon to the network.")},
             ButReg, next);

    EditUser = new QLineEdit;
    EditUser->setObjectName(QStringLiteral("EditUser"));
    EditUser->setMaxLength(kUserNameMaxLength);
    EditUser->setMinimumWidth(220);
    makePage(PageC,
             {QStringLiteral("Enter the Username you registered. Your username is case sensitive "
                             "and can contain only letters and numbers. Your username must be "
                             "between 6 and 64 characters long.")},
             EditUser, next);

    EditPass = new QLineEdit;
    EditPass->setObjectName(QStringLiteral("EditPass"));
    EditPass->setEchoMode(QLineEdit::Password);
    EditPass->setMaxLength(32767); // the widget's own bound: no limit of the wizard
    EditPass->setMinimumWidth(220);
    makePage(PageC,
             {QStringLiteral("Enter the Password you registered with. Your password is case "
                             "sensitive and can contain only letters and numbers. Your password "
                             "must be between 6 and 64 characters long.")},
             EditPass, next);

    EditAuth = new QLineEdit;
    EditAuth->setObjectName(QStringLiteral("EditAuth"));
    EditAuth->setMaxLength(32767);
    EditAuth->setMinimumWidth(220);
    makePage(PageC,
             {QStringLiteral("Please enter your authentication code. You will have received this "
                             "code in the registration email you. This code is necessary to logon "
                             "to the network.")},
             EditAuth, next);

    ComboGender = new QComboBox;
    ComboGender->setObjectName(QStringLiteral("ComboGender"));
    ComboGender->addItems(
        {QStringLiteral("Couple"), QStringLiteral("Female"), QStringLiteral("Male")});
    ComboGender->setMinimumWidth(220);
    makePage(PageC,
             {QStringLiteral("Please select the way you would like to be listed on the network. "
                             "This simply allows the network to determine which gender category "
                             "to list you in.")},
             ComboGender, next);

    ComboRate = new QComboBox;
    ComboRate->setObjectName(QStringLiteral("ComboRate"));
    ComboRate->addItems({QStringLiteral("(G) Good Clean Chat"),
                         QStringLiteral("(R) Restricted Chat"),
                         QStringLiteral("(A) Adult Only Chat")});
    ComboRate->setMinimumWidth(220);
    makePage(PageC,
             {QStringLiteral("Please select the rating of chat content you will be engaged in. "
                             "This allows other users to determine content for messaging as well "
                             "as your cam content.")},
             ComboRate, QStringLiteral("Click \"Finsh\" to apply changes."));

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    right->addWidget(line);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButBack = MakeWizardButton(QStringLiteral("ButBack"), QStringLiteral("<< Back"), this);
    Button1 = MakeWizardButton(QStringLiteral("Button1"), QStringLiteral("Next >>"), this);
    Button2 = MakeWizardButton(QStringLiteral("Button2"), QStringLiteral("Cancel"), this);
    // Enter presses nothing: a member typing a name or password moves on by the button only
    // (Esc is Cancel's, as in every dialog).
    for (QPushButton* button : {ButReg, ButBack, Button1, Button2})
        button->setDefault(false);
    buttons->addWidget(ButBack);
    buttons->addWidget(Button1);
    buttons->addSpacing(12);
    buttons->addWidget(Button2);
    right->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ButBack, &QPushButton::clicked, this, [this] { ButBackClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(ButReg, &QPushButton::clicked, this, [this] { ButRegClick(); });
    connect(PageC, &QStackedWidget::currentChanged, this, [this](int page) { PageCChange(page); });
}

void TfrmRegInfo::LoadValues()
{
    // A value of the wrong type is logged and reads as empty, so the member can enter it again.
    const TReg reg(m_ctx, m_log);
    m_userName = reg.ReadString(kUser, QStringLiteral("UserName"), {});
    m_password = reg.ReadProtected(kUser, QStringLiteral("Password"), {});
    m_authentication = reg.ReadProtected(kUser, QStringLiteral("Authentication"), {});
    const QString rating = reg.ReadString(kUser, QStringLiteral("Rating"), QStringLiteral("0"));
    const QString sex = reg.ReadString(kUser, QStringLiteral("Sex"), QStringLiteral("0"));
    // An index outside the lists selects the first entry, so Finish never stores -1.
    m_rating = ListIndexFromStored(rating, kRatingCount);
    m_gender = ListIndexFromStored(sex, kGenderCount);
}

void TfrmRegInfo::showEvent(QShowEvent* event)
{
    if (!event->spontaneous() && !m_shown) {
        m_shown = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void TfrmRegInfo::FormShow()
{
    EditUser->setText(m_userName);
    EditPass->setText(m_password);
    EditAuth->setText(m_authentication);
    ComboGender->setCurrentIndex(m_gender);
    ComboRate->setCurrentIndex(m_rating);

    // Centred on the desktop of the main window.
    QScreen* screen = m_owner ? m_owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    PageCChange(PageC->currentIndex());
}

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
        if (Finish()) {
            FCancelled = false;
            close();
        }
        return;
    }
    const RegInfoEntries entries{EditUser->text(), EditPass->text(), EditAuth->text()};
    if (const auto refused = CheckPage(page, entries)) {
        m_ctx.prompts->message(this, refused->caption, refused->text, Prompts::Icon::Error,
                               Prompts::Buttons::Ok);
        if (QLineEdit* edit = PageEdit(page)) {
            edit->clear();
            edit->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    PageC->setCurrentIndex(NextPage(page));
}

bool TfrmRegInfo::Finish()
{
    const QString userName = EditUser->text();
    const QString password = EditPass->text();
    const QString code = EditAuth->text();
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
    m_settings.FUserName = userName;
    m_settings.FPassword = password;
    m_settings.FAuthentication = code;
    m_settings.FRating = rating;
    m_settings.FSex = sex;
    return true;
}

void TfrmRegInfo::ButBackClick()
{
    PageC->setCurrentIndex(PreviousPage(PageC->currentIndex()));
}

void TfrmRegInfo::Button2Click()
{
    FCancelled = true;
    close();
}

void TfrmRegInfo::ButRegClick()
{
    if (m_ctx.shell)
        m_ctx.shell->openUrl(
            WebSitePage(QStringLiteral(KIV_WEB_SITE), QStringLiteral("register.html")));
}

void TfrmRegInfo::Log(const QString& text) const
{
    if (m_log)
        m_log(text);
}
