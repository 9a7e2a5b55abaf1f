#pragma once

#include "core/MainSettings.h"
#include "core/MemberContext.h"
#include "core/RegInfoChecks.h"
#include "ui/platform/FirstShow.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The logon wizard "Logon Information": user name, password, authentication code, gender and
// rating, one page each after a welcome page. Finish stores them (telling the member when the
// store fails) and copies them into the main window's settings; the caller tells Finish from
// Cancel by FCancelled alone (exec() returns Rejected either way).
//   TfrmRegInfo wizard(ctx, settings, this, [this](const QString& t) { LogError(t); });
//   wizard.exec();
//   if (!wizard.FCancelled) ...
class TfrmRegInfo : public FirstShow<QDialog>
{
    Q_OBJECT
public:
    // Reads the five User values at once. A value that cannot be read (stored with another
    // type) is logged and takes its default; the window then still opens.
    TfrmRegInfo(MemberContext& ctx, MainSettings& settings, QWidget* owner = nullptr,
                LogFunction log = {});

    // True from creation and after Cancel or the close box; false once Finish has run.
    bool FCancelled = true;

    // The controls, named as their objectName, for the caller's look and for tests.
    QLabel* ImgLogo = nullptr; // banner panel on the left
    QStackedWidget* PageC = nullptr;
    QPushButton* ButBack = nullptr;
    QPushButton* Button1 = nullptr; // "Next >>" / "Finish"
    QPushButton* Button2 = nullptr; // "Cancel"
    QPushButton* ButReg = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPass = nullptr;
    QLineEdit* EditAuth = nullptr;
    QComboBox* ComboGender = nullptr;
    QComboBox* ComboRate = nullptr;

    void Button1Click();
    void ButBackClick();
    void Button2Click();
    void ButRegClick();

private:
    void BuildForm();
    void LoadValues();
    void FormShow() override;
    void PageCChange(int page);
    // A page's texts and layout, made the first time it is shown.
    void BuildPage(int page);
    void ShowPage(int page);
    // Stores the entries and hands them to the main window; false when the store refused.
    bool Finish();
    QLineEdit* PageEdit(int page) const;
    QWidget* PageFocus(int page) const;
    void Log(const QString& text) const;

    MemberContext& m_ctx;
    MainSettings& m_settings;
    QPointer<QWidget> m_owner;
    LogFunction m_log;

    struct PageText
    {
        QStringList texts;
        QWidget* control = nullptr;
        QString hint;
        bool built = false;
    };
    QList<PageText> m_pages; // by page index

    // The values loaded at creation.
    QString m_userName, m_password, m_authentication;
    int m_gender = 0;
    int m_rating = 0;
};
