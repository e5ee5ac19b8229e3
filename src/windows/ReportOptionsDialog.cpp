/*
 * Builds an options dialog from a set of flags, where each kind of choice gets its own combo box
 * and a box that was not asked for stays null. The getters test for that and fall back to a
 * neutral value. Classes and cards per page are read back from the item data, not from the shown
 * text, so captions can change freely; the subject is its text.
 */
#include "windows/ReportOptionsDialog.h"

#include "app/FormServices.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

// The box and its label have no parent at first; they pass to the dialog once the form joins its
// layout. The buddy link makes the label's shortcut, such as Alt+C for &C, focus the box.
QComboBox* addChoice(QFormLayout* form, const QString& objectName, const QString& label, const QString& name)
{
    auto* box = new QComboBox;
    box->setObjectName(objectName);
    box->setAccessibleName(name);
    box->setMinimumContentsLength(12);
    auto* caption = new QLabel(label);
    caption->setBuddy(box);
    form->addRow(caption, box);
    return box;
}

// A class name that another class has too is shown with its id, so that the two can be told apart.
QString shownClassName(const reports::SchoolClass& schoolClass,
                       const std::vector<reports::SchoolClass>& classes)
{
    // The count includes the class itself, so a unique name gives 1. Two classes 一班 with ids 3 and
    // 7 are shown as "一班 (编号 3)" and "一班 (编号 7)".
    const auto sameName =
        std::count_if(classes.begin(), classes.end(),
                      [&](const reports::SchoolClass& other) { return other.name == schoolClass.name; });
    return sameName > 1 ? QStringLiteral("%1 (编号 %2)").arg(schoolClass.name, schoolClass.id)
                        : schoolClass.name;
}

} // namespace

ReportOptionsDialog::ReportOptionsDialog(const QString& title, const Choices& choices,
                                         const std::vector<reports::SchoolClass>& classes,
                                         const QStringList& subjects, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportOptionsDialog"));
    setWindowTitle(title + QLatin1Char('-') + CreditText());
    setAccessibleName(title);
    auto* form = new QFormLayout;

    if (choices.chooseClass) {
        m_class =
            addChoice(form, QStringLiteral("cmbClass"), QStringLiteral("班级(&C):"), QStringLiteral("班级"));
        // Added without item data, which is how classId() tells it from a real class. Being first,
        // it is also the preselected entry.
        if (choices.allClassesToo)
            m_class->addItem(QStringLiteral("全部班级"));
        QStringList seen;
        for (const reports::SchoolClass& schoolClass : classes) {
            if (seen.contains(schoolClass.id))
                continue; // the first class of an id is the one its students are in
            seen << schoolClass.id;
            m_class->addItem(shownClassName(schoolClass, classes), schoolClass.id);
        }
    }
    if (choices.chooseSubject) {
        m_subject = addChoice(form, QStringLiteral("cmbSubject"), QStringLiteral("科目(&S):"),
                              QStringLiteral("科目"));
        m_subject->addItems(subjects);
    }
    if (choices.chooseCardsPerPage) {
        m_cardsPerPage = addChoice(form, QStringLiteral("cmbCardsPerPage"), QStringLiteral("每页人数(&P):"),
                                   QStringLiteral("每页人数"));
        m_cardsPerPage->addItem(QStringLiteral("每页 1 人"), 1);
        m_cardsPerPage->addItem(QStringLiteral("每页 2 人"), 2);
        m_cardsPerPage->addItem(QStringLiteral("每页 3 人"), 3);
        m_cardsPerPage->addItem(QStringLiteral("每页 4 人"), 4);
        // 0 is a marker, not a count; cardsPerPage() hands it on unchanged.
        m_cardsPerPage->addItem(QStringLiteral("尽量多"), 0);
    }

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

std::optional<QString> ReportOptionsDialog::classId() const
{
    if (!m_class)
        return std::nullopt;
    // Invalid data means 全部班级 or no current item. A class whose id is an empty string still has
    // valid data and is returned as that id.
    const QVariant id = m_class->currentData();
    if (!id.isValid())
        return std::nullopt;
    return id.toString();
}

QString ReportOptionsDialog::subject() const
{
    return m_subject ? m_subject->currentText() : QString();
}

int ReportOptionsDialog::cardsPerPage() const
{
    return m_cardsPerPage ? m_cardsPerPage->currentData().toInt() : 1;
}

} // namespace app
