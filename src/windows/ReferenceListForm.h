#pragma once

// A plain named list (the classes, the subjects): every name of one table as an item of a
// list view, a name box that a click on an item fills, and the record edit bar driving add,
// rename and delete. Every change is written to the table file at once and the list is then
// rebuilt from the file. One class, configured once per table.
//
// Items are keyed "a" + the row's id. Only the first row with a given id gets an item; the
// later ones stay in the table and are renamed or deleted together with it.

#include "app/ChildForm.h"

#include <QIcon>
#include <QSet>
#include <QString>

#include "store/TableChanges.h"
#include "store/Value.h"

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace store {
class Recordset;
}

namespace app {

class usrBar;

// What tells the class list and the subject list apart.
struct ReferenceListConfig {
    QString windowName;       // object name: "frmClass"
    QString caption;          // "班级信息管理"
    QString label;            // text of the label before the name box
    QString listName;         // the list view's accessible name
    std::string table;        // "tblClass"
    std::string nameColumn;   // "班级名称"
    QString duplicateMessage; // shown when an added name is already in the table
    bool reloadAfterDeclinedDelete = false;
    bool scoreLocks = false; // the items' context menu locks and unlocks their scores

    static const ReferenceListConfig& classList();
    static const ReferenceListConfig& subjectList();
};

class ReferenceListForm : public ChildForm {
    Q_OBJECT

public:
    // The role under which each list item holds its key ("a7").
    static constexpr int KeyRole = Qt::UserRole;

    explicit ReferenceListForm(const ReferenceListConfig& config, QWidget* parent = nullptr);
    ~ReferenceListForm() override;

    // Refuses level 3 (and any level that is not 1 or 2) and a table that cannot be read.
    bool loadForm() override;

    // Reopens the table and rebuilds the list from it, in file order. When the table cannot
    // be read the list stays empty and the window holds no recordset until a later load.
    void ListViewLoadData();

    const ReferenceListConfig& config() const { return m_config; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void placeListView();
    bool addItem(const QString& key, const QString& text);
    void itemClicked(QListWidgetItem* item);
    void addNew();
    void delData();
    void save();
    bool renameSelected(const QString& name);
    bool addName(const QString& name);
    bool holdsName(const QString& name) const;
    std::optional<store::Value> nameValue(const QString& name);
    bool ensureRecordset();
    bool commitAndSave(std::unique_ptr<store::Recordset> before, const store::WholeTableCheck& check = {});

    ReferenceListConfig m_config;
    QLabel* m_label = nullptr;
    QLineEdit* m_nameBox = nullptr;
    usrBar* m_bar = nullptr;
    QListWidget* m_list = nullptr;
    QIcon m_smallIcon;
    QSet<QString> m_keys;
    std::unique_ptr<store::Recordset> m_recordset;
};

} // namespace app
