// What the other windows ask of the main window: web pages, the friends list entry, file
// sizes, and the windows it opens, found again by their names in screen order.

#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "ui/conversation/FileWiz.h"
#include "ui/main/Main.h"
#include "ui/main/Popinfo.h"
#include "ui/media/audioWiz.h"

#include <QApplication>
#include <QFileInfo>

#include <algorithm>

// --- Window registry ---------------------------------------------------------------------

QString TfrmMain::UniqueFormName(const QString& base, const QStringList& taken)
{
    // Windows without a name are never looked up; they may share the empty one.
    if (base.isEmpty())
        return base;
    const auto isTaken = [&taken](const QString& name) {
        return std::any_of(taken.begin(), taken.end(), [&name](const QString& other) {
            return other.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    if (!isTaken(base))
        return base;
    for (int n = 1;; ++n) {
        const QString candidate = base + u'_' + QString::number(n);
        if (!isTaken(candidate))
            return candidate;
    }
}

QString TfrmMain::AddForm(QWidget* form)
{
    if (!form)
        return {};
    m_forms.removeAll(nullptr);
    m_forms.removeAll(form);
    QStringList taken;
    for (const QPointer<QWidget>& w : std::as_const(m_forms))
        taken << w->objectName();
    const QString name = UniqueFormName(form->objectName(), taken);
    form->setObjectName(name);
    // A new window opens on top of the others.
    m_forms.prepend(form);
    form->installEventFilter(this);
    return name;
}

void TfrmMain::FormActivated(QObject* form)
{
    const auto at = std::find_if(m_forms.begin(), m_forms.end(),
                                 [form](const QPointer<QWidget>& w) { return w == form; });
    if (at == m_forms.end())
        return;
    QPointer<QWidget> front = *at;
    m_forms.erase(at);
    m_forms.prepend(front);
}

QList<QWidget*> TfrmMain::Forms() const
{
    QList<QWidget*> forms;
    for (const QPointer<QWidget>& w : m_forms) {
        if (w)
            forms << w.data();
    }
    return forms;
}

QWidget* TfrmMain::FindForm(const QString& name) const
{
    for (QWidget* w : Forms()) {
        if (w->objectName() == name)
            return w;
    }
    return nullptr;
}

QWidget* TfrmMain::FindFormStartingWith(const QString& prefix,
                                        const std::function<bool(QWidget*)>& match) const
{
    for (QWidget* w : Forms()) {
        if (w->objectName().startsWith(prefix) && (!match || match(w)))
            return w;
    }
    return nullptr;
}

// --- Web pages ---------------------------------------------------------------------------

void TfrmMain::OpenUrl(const QString& url)
{
    // A desktop without a program for it is said in a box that shows the address.
    OpenUrlOrTell(m_ctx.shell, m_ctx.prompts, this, url);
}

void TfrmMain::ViewProfile(const QString& user)
{
    OpenUrl(UserProfileUrl(user));
}

// --- Friends and files -------------------------------------------------------------------

void TfrmMain::AddFriend(const QString& user)
{
    QString problem;
    if (!m_dataMod->AddFriend(user, QString(), QString(), &problem))
        TellNotStored(QStringLiteral("Add Friend"), problem);
    RebuildFriendTree();
}

void TfrmMain::Block(const QString& user)
{
    QString problem;
    if (!m_dataMod->Block(user, &problem))
        TellNotStored(QStringLiteral("Block User"), problem);
}

void TfrmMain::TellNotStored(const QString& caption, const QString& problem)
{
    if (!m_ctx.prompts)
        return;
    // Over the window whose command it was: a conversation window or this one.
    QWidget* over = QApplication::activeWindow();
    m_ctx.prompts->message(over ? over : this, caption, problem, Prompts::Icon::Warning,
                           Prompts::Buttons::Ok);
}

qint64 TfrmMain::FileSizeOf(const QString& path)
{
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return 0;
    return info.size();
}

// --- Windows of other units --------------------------------------------------------------

void TfrmMain::PopInfo(const QString& text)
{
    // The popup picks its place (the screen corner while this window is minimised or in the
    // tray) and closes itself.
    TfrmPopInfo::PopInfo(m_ctx, this, text);
}

void TfrmMain::StartFileWizard(const QString& user)
{
    // Several may be open, each with its own target.
    auto* wizard = new TfrmFileWiz(m_ctx, *this, this);
    AddForm(wizard);
    wizard->StartFor(user);
}

void TfrmMain::ActionAudioWizExecute()
{
    std::unique_ptr<TfrmAudioWiz> wizard;
    try {
        wizard = std::make_unique<TfrmAudioWiz>(m_ctx, this,
                                                [this](const QString& text) { LogError(text); });
    } catch (const EInOutError& e) {
        // No output device opens: the wizard cannot echo, so it is not shown.
        LogError(QStringLiteral("Audio Wizard: ") + e.message());
        if (m_ctx.prompts)
            m_ctx.prompts->message(this, QStringLiteral("Audio Wizard"), e.message(),
                                   Prompts::Icon::Information, Prompts::Buttons::Ok);
        return;
    }
    wizard->exec();
}
