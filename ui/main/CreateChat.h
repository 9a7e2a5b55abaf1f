#pragma once

#include "core/FrameFit.h"
#include "core/MemberContext.h"
#include "ui/platform/FirstShow.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The window "Create Chat Room": a room name, a rating and a greeting, handed to the owner's
// room creation sender. Not modal; one per use of the action, several may be open; it frees
// itself when closed.
//   auto* dialog = new TfrmCreateRoom(ctx, [&](auto room, int rating, auto greeting) {
//       return main.CreateRoom(room, rating, greeting); }, mainWindow);
//   dialog->show();
class TfrmCreateRoom : public FirstShow<QWidget>
{
    Q_OBJECT
public:
    // Sends the request; false when nothing could be sent (the server is not connected).
    using CreateFunction =
        std::function<bool(const QString& room, int rating, const QString& greeting)>;

    TfrmCreateRoom(const MemberContext& ctx, CreateFunction create, QWidget* owner = nullptr);

    // "Create": a name that fails the check is refused with a box and emptied; otherwise the
    // room goes to the sender and the window closes, or, when nothing could be sent, a box
    // says so and the window stays for another try.
    void Button1Click();
    // "Cancel", Esc and the close box: closes without sending.
    void Button2Click();
    // The greeting as it is sent: each line followed by CR LF.
    QString GreetingText() const;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* EditName = nullptr;
    QComboBox* ComboRate = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Centred on the desktop, with a task bar button of its own, the name to type first.
    void FormShow() override;

private:
    // Keeps the greeting within its limit, a line break counted as two characters.
    void MemoChange();

    const MemberContext& m_ctx;
    CreateFunction m_create;
    std::optional<FrameFit::Change> m_change;
    bool m_limiting = false;
};
