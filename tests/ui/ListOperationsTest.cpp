// Row operations of the transfer list on a real grid in a real window.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <memory>
#include <string>
#include <vector>
#include "support/WxTestUtil.h"
#include "ui/QuenListCtrl.h"
#include "ui/QuenULGrid.h"
#include "ui/QuenULGridTable.h"

namespace {

wxArrayString Texts(const wxString& a, const wxString& b, const wxString& c) {
  wxArrayString t;
  t.Add(a);
  t.Add(b);
  t.Add(c);
  return t;
}

class ListFixture : public ::testing::Test {
protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "list");
    list = new QuenListCtrl(frame, 1008, wxDefaultPosition, wxSize(402, 200), 0,
                            wxColour(185, 42, 89));
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen(); }));
  }
  void TearDown() override { frame->Destroy(); PumpFor(1); }

  // Rows 0..n-1 with item data = index, a status and texts that name the row.
  void AddRows(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(list->AddRow(Texts(wxString::Format("file%d.txt", i),
                                     wxString::Format("%d KB", i), "0")));
      list->SetItemData(i, i);
      list->SetRowStatus(i, STATUS_TRANSFERRING + i % 6);
    }
  }
  void Select(const std::vector<int>& rows) {
    list->GetGrid()->ClearSelection();
    for (int r : rows) list->GetGrid()->SelectRow(r, true);
  }
  // Item data in row order; checks that texts and status travelled along.
  std::vector<int> Order() {
    std::vector<int> order;
    for (int r = 0; r < list->GetRowCount(); ++r) {
      const int data = list->GetItemData(r);
      EXPECT_EQ(list->GetCellText(r, 0), wxString::Format("file%d.txt", data)) << "row " << r;
      EXPECT_EQ(list->GetRowStatus(r), STATUS_TRANSFERRING + data % 6) << "row " << r;
      order.push_back(data);
    }
    return order;
  }

  wxFrame* frame = nullptr;
  QuenListCtrl* list = nullptr;
};

enum class Op { Up, Down, Delete };

struct MoveCase {
  const char* name;
  std::vector<int> selected;
  Op op;
  std::vector<int> order;
  std::vector<int> selectedAfter;
};

TEST_F(ListFixture, SelectedRowsMoveAndDeleteAsABlock) {
  const std::vector<MoveCase> cases = {
      {"up two", {1, 2}, Op::Up, {1, 2, 0, 3, 4}, {0, 1}},
      {"down two", {1, 2}, Op::Down, {0, 3, 1, 2, 4}, {2, 3}},
      {"up first row", {0}, Op::Up, {0, 1, 2, 3, 4}, {0}},
      {"down last row", {4}, Op::Down, {0, 1, 2, 3, 4}, {4}},
      {"up block touching top", {0, 1}, Op::Up, {0, 1, 2, 3, 4}, {0, 1}},
      {"up nothing selected", {}, Op::Up, {0, 1, 2, 3, 4}, {}},
      {"down nothing selected", {}, Op::Down, {0, 1, 2, 3, 4}, {}},
      {"up apart", {1, 3}, Op::Up, {1, 0, 3, 2, 4}, {0, 2}},
      {"down apart", {0, 2}, Op::Down, {1, 0, 3, 2, 4}, {1, 3}},
      {"up three to the end", {2, 3, 4}, Op::Up, {0, 2, 3, 4, 1}, {1, 2, 3}},
      {"delete apart", {1, 3}, Op::Delete, {0, 2, 4}, {}},
      {"delete first and last", {0, 4}, Op::Delete, {1, 2, 3}, {}},
      {"delete nothing selected", {}, Op::Delete, {0, 1, 2, 3, 4}, {}},
      {"delete all", {0, 1, 2, 3, 4}, Op::Delete, {}, {}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    AddRows(5);
    Select(c.selected);
    EXPECT_EQ(list->GetSelectedRows(), c.selected);
    switch (c.op) {
      case Op::Up: list->MoveSelectedUp(); break;
      case Op::Down: list->MoveSelectedDown(); break;
      case Op::Delete: list->DeleteSelectedRows(); break;
    }
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(list->GetSelectedRows(), c.selectedAfter);
    std::vector<std::int32_t> data;
    for (int r : c.selectedAfter) data.push_back(c.order[r]);
    EXPECT_EQ(list->GetSelectedItemData(), data);
    EXPECT_EQ(list->GetGrid()->GetNumberRows(), list->GetRowCount());
    // Start the next case from an empty list.
    list->SelectAllRows();
    list->DeleteSelectedRows();
    ASSERT_EQ(list->GetRowCount(), 0);
    ASSERT_EQ(list->GetGrid()->GetNumberRows(), 0);
  }
}

TEST_F(ListFixture, AddRowTakesExactlyThreeTexts) {
  struct Case {
    wxArrayString texts;
    bool added;
  };
  wxArrayString two, four, none;
  two.Add("a.txt");
  two.Add("1 KB");
  four = Texts("a.txt", "1 KB", "0");
  four.Add("extra");
  const std::vector<Case> cases = {
      {none, false}, {two, false}, {four, false}, {Texts("a.txt", "1 KB", "Wait"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.size());
    const int before = list->GetRowCount();
    EXPECT_EQ(list->AddRow(c.texts), c.added);
    EXPECT_EQ(list->GetRowCount(), before + (c.added ? 1 : 0));
    EXPECT_EQ(list->GetGrid()->GetNumberRows(), list->GetRowCount());
  }
  EXPECT_EQ(list->GetCellText(0, 2), "Wait");
  EXPECT_EQ(list->GetRowStatus(0), STATUS_WAITING);
}

TEST_F(ListFixture, FindRowByItemDataReturnsTheFirstHolder) {
  AddRows(4);
  list->SetItemData(3, 1);  // rows 1 and 3 now both hold 1
  struct Case {
    std::int32_t value;
    int row;
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {2, 2}, {3, -1}, {-1, -1}, {99, -1}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(list->FindRowByItemData(c.value), c.row);
  }
}

TEST_F(ListFixture, CellTextsStatusAndTitles) {
  AddRows(2);
  list->SetCellText(1, 2, "37,Send");
  list->SetCellText(1, 0, wxString::FromUTF8("보고서.hwp"));
  EXPECT_EQ(list->GetCellText(1, 2), "37,Send");
  EXPECT_EQ(list->GetGrid()->GetCellValue(1, 0), wxString::FromUTF8("보고서.hwp"));
  EXPECT_EQ(list->GetCellText(1, 3), "");  // no fourth column

  list->SetRowStatus(0, STATUS_SKIPPED);
  EXPECT_EQ(list->GetRowStatus(0), STATUS_SKIPPED);
  EXPECT_EQ(list->GetRowStatus(1), STATUS_TRANSFERRING + 1);

  QuenULGridTable* table = static_cast<QuenULGridTable*>(list->GetGrid()->GetTable());
  EXPECT_EQ(table->GetNumberCols(), 3);
  EXPECT_EQ(table->GetTypeName(0, 2), "long");
  EXPECT_EQ(table->GetTypeName(0, 0), "string");
  EXPECT_FALSE(table->IsEmptyCell(0, 0));

  EXPECT_EQ(table->GetColLabelValue(0), "File Name");
  EXPECT_EQ(table->GetColLabelValue(1), "Size");
  EXPECT_EQ(table->GetColLabelValue(2), "Status");
  list->SetColumnTitle(1, wxString::FromUTF8("크기"));
  list->SetColumnTitle(3, "ignored");
  EXPECT_EQ(table->GetColLabelValue(1), wxString::FromUTF8("크기"));
  EXPECT_EQ(table->GetColLabelValue(3), "");

  EXPECT_EQ(list->GetGrid()->GetColLabelAlign(0), 0);
  EXPECT_EQ(list->GetGrid()->GetColLabelAlign(1), 512);
  EXPECT_EQ(list->GetGrid()->GetColLabelAlign(2), 2304);
  EXPECT_EQ(list->GetGrid()->GetColLabelAlign(7), 0);
}

}  // namespace
