#pragma once

#include <QWidget>

namespace dorudi {
struct AppContext;
class HintLineEdit;

// frmUser and frmPass: change the login's user name or its password.
class CredentialChangeWindow : public QWidget {
    Q_OBJECT
public:
    enum class Mode { UserName, Password };
    CredentialChangeWindow(AppContext& ctx, Mode mode, QWidget* parent = nullptr);

    void save();

signals:
    // Both after a stored change and on " &Home": the System screen comes back.
    void backToSystem();

private:
    void clearAll();

    AppContext& m_ctx;
    Mode m_mode;
    HintLineEdit* m_user;
    HintLineEdit* m_pass;
    HintLineEdit* m_new1;
    HintLineEdit* m_new2;
};

} // namespace dorudi
