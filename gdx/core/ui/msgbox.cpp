/*
 * Builds two modal message boxes on a common base and hands their answers back as numbers. A box's
 * s_Init must run before it is shown: it fills in the texts and calls LayOut, which turns the
 * style bits into buttons, icon and title. Showing the box places the focus, and a click goes
 * through the virtual Answered, which stores the answer and ends the modal loop. The gfl_
 * functions run this whole sequence and read the answer from the box afterwards.
 */
#include "gdx/core/ui/msgbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "platform/forms/msgbox.h"

namespace gdx {
namespace {

bool fb_IsBitSet(std::int32_t value, std::int32_t mask) {
    // Every bit of the mask must be set, as some flags span several bits: 48 is 32 + 16, so a
    // style with only 32 is no exclamation.
    return (value & mask) == mask;
}

QIcon IconOf(MsgIcon icon) {
    const auto p = icon == MsgIcon::Warning    ? QStyle::SP_MessageBoxWarning
                   : icon == MsgIcon::Question ? QStyle::SP_MessageBoxQuestion
                                               : QStyle::SP_MessageBoxInformation;
    return QApplication::style()->standardIcon(p);
}

}  // namespace

MsgBoxBase::MsgBoxBase(const QString& name, QWidget* owner) : FormDialog(name, {}, owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    img_MsgIcon = Control<QLabel>("img_MsgIcon");
    lbl_Text = Control<QLabel>("lbl_Text");
    lbl_Text->setWordWrap(true);
    lbl_Text->setTextFormat(Qt::PlainText);
    cmd_YesOK = Control<QPushButton>("cmd_YesOK");
    cmd_No = Control<QPushButton>("cmd_No");
    cmd_Cancel = Control<QPushButton>("cmd_Cancel");
    // No default button: Enter clicks the button with the focus.
    for (QPushButton* b : {cmd_YesOK, cmd_No, cmd_Cancel}) b->setAutoDefault(false);
    // m_yesNo is read at the click, not here, because LayOut sets it later. Answered is also
    // resolved then, so a derived box's override runs.
    connect(cmd_YesOK, &QPushButton::clicked, this,
            [this] { Answered(m_yesNo ? kAnswerYes : kAnswerOK); });
    connect(cmd_No, &QPushButton::clicked, this, [this] { Answered(kAnswerNo); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] { Answered(kAnswerCancel); });
}

// Called once, from the derived constructor, when the labels it places exist; a widget takes only
// one top-level layout.
void MsgBoxBase::Arrange(QLayout* texts, QWidget* below) {
    auto* top = new QHBoxLayout;
    top->addWidget(img_MsgIcon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmd_YesOK, cmd_No, cmd_Cancel}) buttons->addWidget(b);
    buttons->addStretch();
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    if (below) all->addWidget(below);
    // The box keeps to the size its contents need, so it adapts when LayOut hides buttons, and the
    // user cannot resize it.
    all->setSizeConstraint(QLayout::SetFixedSize);
}

void MsgBoxBase::Answered(std::int32_t answer) {
    m_answer = answer;
    // No and Cancel accept the dialog as well, so the result of exec() does not tell the answers
    // apart; m_answer does.
    accept();
}

void MsgBoxBase::LayOut(std::int32_t style, const QString& title, bool cancelInOkBox) {
    m_style = style;
    // Closing the box from its title bar does not pass through Answered, so this value is then the
    // answer.
    m_answer = kAnswerCancel;
    m_yesNo = fb_IsBitSet(style, kStyleYesNo) || fb_IsBitSet(style, kStyleYesNoCancel);
    m_icon = m_yesNo ? MsgIcon::Question : MsgIcon::Information;
    if (m_yesNo) {
        cmd_YesOK->setText(AppQ("APPID_CMDYES"));
        cmd_No->setText(AppQ("APPID_COMMON_CMDNO"));
        cmd_No->setVisible(true);
        cmd_Cancel->setVisible(true);
    } else {
        cmd_YesOK->setText(AppQ("APPID_CMDOK"));
        cmd_No->setVisible(false);
        cmd_Cancel->setVisible(cancelInOkBox);
    }
    cmd_Cancel->setText(AppQ("APPID_CMDCANCEL"));
    // An icon flag overrides the icon chosen from the buttons: 4 + 48 = 52 is a Yes/No box with
    // the warning icon. With both icon flags set, the later test wins and the warning is shown.
    if (fb_IsBitSet(style, kStyleInformation)) m_icon = MsgIcon::Information;
    if (fb_IsBitSet(style, kStyleExclamation)) m_icon = MsgIcon::Warning;
    img_MsgIcon->setPixmap(IconOf(m_icon).pixmap(32, 32));
    // A caption taken from a button brings its accelerator mark, which a title does not show.
    setWindowTitle(title.isEmpty() ? Q(Ctx().ProgramTitle) : WithoutAccelerator(title));
    hv::forms::FitToTitle(this);
}

void MsgBoxBase::FocusByStyle() {
    cmd_YesOK->setFocus();
    if (m_yesNo) {
        // The second button is No here, but in an OK box it is Cancel, if that is shown. With both
        // default flags set, the second button wins.
        if (fb_IsBitSet(m_style, kStyleDefault2))
            cmd_No->setFocus();
        else if (fb_IsBitSet(m_style, kStyleDefault3))
            cmd_Cancel->setFocus();
    } else if (fb_IsBitSet(m_style, kStyleDefault2) && cmd_Cancel->isVisible()) {
        cmd_Cancel->setFocus();
    }
}

void MsgBoxBase::showEvent(QShowEvent* e) {
    FormDialog::showEvent(e);
    // Not done in LayOut, because a child's isVisible() is false until its window is shown and
    // Cancel would never get the focus in an OK box.
    FocusByStyle();
}

dlg_UniversalMsgBox::dlg_UniversalMsgBox(QWidget* owner)
    : MsgBoxBase("dlg_UniversalMsgBox", owner) {
    chk_Option = Control<QCheckBox>("chk_Option");
    chk_Option->setVisible(false);
    auto* texts = new QVBoxLayout;
    texts->addWidget(lbl_Text);
    Arrange(texts, chk_Option);
    // Each call places its second widget right after its first, so the pairs must be set in the
    // order of the chain.
    setTabOrder(cmd_YesOK, cmd_No);
    setTabOrder(cmd_No, cmd_Cancel);
    setTabOrder(cmd_Cancel, chk_Option);
}

void dlg_UniversalMsgBox::s_Init(const QString& c_Text, std::int32_t style, const QString& c_Option,
                                 const QString& c_TitlebarText) {
    m_option = false;
    lbl_Text->setText(c_Text);
    if (!c_Option.isEmpty()) {
        chk_Option->setText(c_Option);
        chk_Option->setVisible(true);
    }
    LayOut(style, c_TitlebarText, true);
}

void dlg_UniversalMsgBox::Answered(std::int32_t answer) {
    // The check box is read only on a button click; a box closed from its title bar reports false
    // even if the box was ticked.
    m_option = chk_Option->isChecked();
    MsgBoxBase::Answered(answer);
}

std::int32_t dlg_UniversalMsgBox::fl_GetAnswerAndSettings(bool& b_Option) const {
    b_Option = m_option;
    return m_answer;
}

dlg_MsgBoxWithLink::dlg_MsgBoxWithLink(QWidget* owner) : MsgBoxBase("dlg_MsgBoxWithLink", owner) {
    lbl_Link = Control<QLabel>("lbl_Link");
    lbl_Text2 = Control<QLabel>("lbl_Text2");
    lbl_Text2->setTextFormat(Qt::PlainText);
    lbl_Link->setCursor(Qt::PointingHandCursor);
    QFont f = lbl_Link->font();
    f.setUnderline(true);
    lbl_Link->setFont(f);
    lbl_Link->setStyleSheet("color: blue");
    auto* texts = new QVBoxLayout;
    texts->addWidget(lbl_Text);
    texts->addWidget(lbl_Link);
    texts->addWidget(lbl_Text2);
    Arrange(texts, nullptr);
    connect(lbl_Link, &QLabel::linkActivated, this, [this] { OpenLink(); });
}

void dlg_MsgBoxWithLink::s_Init(const QString& c_Text, const QString& c_Text2, std::int32_t style,
                                const QString& c_Title) {
    lbl_Text->setText(c_Text);
    // The label text is HTML, hence the escaping. "page" merely makes the text a link that can be
    // activated; OpenLink takes the address from kProductPage.
    lbl_Link->setText("<a href=\"page\" style=\"color: blue\">" +
                      AppQ("APPID_MSG_LINK").toHtmlEscaped() + "</a>");
    lbl_Text2->setText(c_Text2);
    LayOut(style, c_Title, false);
}

void dlg_MsgBoxWithLink::OpenLink() {
    // The message box stays open whether or not the page could be opened.
    if (QDesktopServices::openUrl(QUrl(kProductPage))) return;
    std::int32_t n = kErrNoInternet;
    std::string desc = AppText("APPID_FRMABOUT_VERCHECK");
    Ctx().Err.Clear();
    gs_ReportError(n, desc, S(objectName()), "lbl_Link_Click", false);
}

std::int32_t gfl_UniversalMsgBox(const std::string& c_Text, std::int32_t style, bool& b_Option,
                                 const std::string& c_TitlebarText, const std::string& c_Option) {
    b_Option = false;
    dlg_UniversalMsgBox box(QApplication::activeWindow());
    // s_Init takes the option before the title, the reverse of this function's own parameters;
    // both are strings, so the compiler would not notice a swap.
    box.s_Init(Q(c_Text), style, Q(c_Option), Q(c_TitlebarText));
    box.exec();
    return box.fl_GetAnswerAndSettings(b_Option);
}

std::int32_t gfl_MsgBoxWithLink(const std::string& c_Text, const std::string& c_Text2,
                                std::int32_t style, const std::string& c_Title) {
    dlg_MsgBoxWithLink box(QApplication::activeWindow());
    box.s_Init(Q(c_Text), Q(c_Text2), style, Q(c_Title));
    box.exec();
    return box.fl_GetAnswer();
}

}  // namespace gdx
