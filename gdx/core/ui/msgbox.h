// gdx's own message boxes: dlg_UniversalMsgBox (text, icon, OK or Yes/No with Cancel, and a
// "do not show again" check box) and dlg_MsgBoxWithLink (a text, a link to the product page,
// a second text). Style flags and answers have the Windows message-box values.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "platform/forms/dialog.h"

class QCheckBox;
class QLayout;
class QLabel;
class QPushButton;

namespace gdx {

inline constexpr std::int32_t kAnswerOK = 1;
inline constexpr std::int32_t kAnswerCancel = 2;
inline constexpr std::int32_t kAnswerYes = 6;
inline constexpr std::int32_t kAnswerNo = 7;

inline constexpr std::int32_t kStyleYesNo = 4;
inline constexpr std::int32_t kStyleYesNoCancel = 3;
inline constexpr std::int32_t kStyleInformation = 64;
inline constexpr std::int32_t kStyleExclamation = 48;
inline constexpr std::int32_t kStyleDefault2 = 256;
inline constexpr std::int32_t kStyleDefault3 = 512;

// The product web page that the link box opens.
inline constexpr const char* kProductPage = "https://www.orvik.example/gdx";

// Which icon a box shows.
enum class MsgIcon { Information = 1, Question = 2, Warning = 3 };

class MsgBoxBase : public hv::forms::FormDialog {
public:
    std::int32_t Answer() const { return m_answer; }
    MsgIcon Icon() const { return m_icon; }
    bool IsYesNo() const { return m_yesNo; }

protected:
    MsgBoxBase(const QString& name, QWidget* owner);
    void LayOut(std::int32_t style, const QString& title, bool cancelInOkBox);
    void FocusByStyle();
    // The icon beside the texts, the buttons centred below, then `below` if any.
    void Arrange(QLayout* texts, QWidget* below);
    void showEvent(QShowEvent* e) override;
    virtual void Answered(std::int32_t answer);

    QLabel* lbl_Text;
    QLabel* img_MsgIcon;
    QPushButton* cmd_YesOK;
    QPushButton* cmd_No;
    QPushButton* cmd_Cancel;
    std::int32_t m_answer = kAnswerCancel;
    std::int32_t m_style = 0;
    bool m_yesNo = false;
    MsgIcon m_icon = MsgIcon::Information;
};

class dlg_UniversalMsgBox : public MsgBoxBase {
public:
    explicit dlg_UniversalMsgBox(QWidget* owner = nullptr);
    void s_Init(const QString& c_Text, std::int32_t l_MsgBoxOptions, const QString& c_Option,
                const QString& c_TitlebarText);
    std::int32_t fl_GetAnswerAndSettings(bool& b_Option) const;

private:
    void Answered(std::int32_t answer) override;
    QCheckBox* chk_Option;
    bool m_option = false;
};

class dlg_MsgBoxWithLink : public MsgBoxBase {
public:
    explicit dlg_MsgBoxWithLink(QWidget* owner = nullptr);
    void s_Init(const QString& c_Text, const QString& c_Text2, std::int32_t l_Buttons,
                const QString& c_Title);
    std::int32_t fl_GetAnswer() const { return m_answer; }

private:
    void OpenLink();
    QLabel* lbl_Link;
    QLabel* lbl_Text2;
};

// Load, s_Init, modal show, answer, release. The answer is 2 when the box was closed.
std::int32_t gfl_UniversalMsgBox(const std::string& c_Text, std::int32_t l_MsgBoxOptions,
                                 bool& b_Option, const std::string& c_TitlebarText,
                                 const std::string& c_Option);
std::int32_t gfl_MsgBoxWithLink(const std::string& c_Text, const std::string& c_Text2,
                                std::int32_t l_Buttons, const std::string& c_Title);

}  // namespace gdx
