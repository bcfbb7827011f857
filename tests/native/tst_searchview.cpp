// The search bar: its reports to the owner, and searching in the real editor page through the main
// window (each change starts a search, Enter and F3 continue, Escape hides the bar and refocuses the
// editor).
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "FrameTestSupport.h"
#include "app/Settings.h"
#include "frame/MainFrame.h"
#include "frame/SearchView.h"
#include "view/CommandIds.h"

namespace {

class RecordingCallback : public CSearchViewCallback {
public:
  void OnSearchTextChanged(const QString& text) override { calls << QStringLiteral("changed:") + text; }
  void OnFindNext(const QString& text) override { calls << QStringLiteral("next:") + text; }
  void OnSearchClosed() override { calls << QStringLiteral("closed"); }
  QStringList calls;
};

}  // namespace

class TestSearchView : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void typingReportsEveryChange();
  void enterAndFindNextReportTheText();
  void escapeReportsClosing();
  void textOfAnyLengthIsKept();
  void resizingMovesOnlyTheButton();
  void findShowsTheBarAndSearchesPerChange();
  void enterAndF3Continue();
  void escapeHidesAndRefocuses();
  void findToggles();
  void titleCountsFollowEachSearchMove();

private:
  // The page's selection as "start:text", start counted in characters of the editor's text.
  QString PageSelection();
  QWidget* PageWidget() const { return m_frame->View()->WebView()->focusProxy(); }

  std::unique_ptr<QWidget> m_window;
  CSearchView* m_bar = nullptr;
  RecordingCallback m_callback;
  RecordingBoxes m_boxes;
  std::unique_ptr<CMainFrame> m_frame;
};

void TestSearchView::initTestCase() {
  m_window = std::make_unique<QWidget>();
  m_bar = new CSearchView(m_window.get());
  m_bar->m_callback = &m_callback;
  m_bar->resize(400, 44);
  QVERIFY(ActivateWindow(m_window.get()));

  m_frame = std::make_unique<CMainFrame>();
  m_frame->resize(700, 480);
  QVERIFY(m_frame->Create());
  m_frame->Document().New();
  m_frame->View()->SetTextJson(
      QByteArrayLiteral(R"(["text",["para",{"level":0},["plain","alpha beta gamma beta delta"]]])"));
}

void TestSearchView::cleanupTestCase() {
  m_frame.reset();
  m_window.reset();
}

void TestSearchView::typingReportsEveryChange() {
  QVERIFY(ActivateWindow(m_window.get()));
  m_bar->Edit()->clear();
  m_bar->FocusEdit();
  m_callback.calls.clear();
  QTest::keyClicks(m_bar->Edit(), QStringLiteral("ab"));
  QTest::keyClick(m_bar->Edit(), Qt::Key_Backspace);
  QTest::keyClick(m_bar->Edit(), Qt::Key_Backspace);
  QCOMPARE(m_callback.calls, (QStringList{"changed:a", "changed:ab", "changed:a", "changed:"}));
}

void TestSearchView::enterAndFindNextReportTheText() {
  QVERIFY(ActivateWindow(m_window.get()));
  m_bar->Edit()->setText(QStringLiteral("needle"));
  m_bar->FocusEdit();
  m_callback.calls.clear();
  QTest::keyClick(m_bar->Edit(), Qt::Key_Return);
  QTest::mouseClick(m_bar->FindNextButton(), Qt::LeftButton);
  QCOMPARE(m_callback.calls, (QStringList{"next:needle", "next:needle"}));
  m_bar->Edit()->clear();
  m_bar->FocusEdit();
  m_callback.calls.clear();
  QTest::keyClick(m_bar->Edit(), Qt::Key_Enter);  // the keypad's Enter, with an empty text
  QCOMPARE(m_callback.calls, QStringList{"next:"});
  QCOMPARE(m_bar->Edit()->text(), QString());
}

void TestSearchView::escapeReportsClosing() {
  QVERIFY(ActivateWindow(m_window.get()));
  m_bar->Edit()->setText(QStringLiteral("x"));
  m_bar->FocusEdit();
  m_callback.calls.clear();
  QTest::keyClick(m_bar->Edit(), Qt::Key_Escape);
  QCOMPARE(m_callback.calls, QStringList{"closed"});
  // The bar's own command ids do the same.
  m_callback.calls.clear();
  QVERIFY(m_bar->OnCommand(CSearchView::kIdOk));
  QVERIFY(m_bar->OnCommand(CSearchView::kIdFindNext));
  QVERIFY(m_bar->OnCommand(CSearchView::kIdCancel));
  QVERIFY(!m_bar->OnCommand(ID_EDIT_FIND));
  QCOMPARE(m_callback.calls, (QStringList{"next:x", "next:x", "closed"}));
}

void TestSearchView::textOfAnyLengthIsKept() {
  const QString longText(40000, QLatin1Char('w'));
  m_callback.calls.clear();
  m_bar->Edit()->setText(longText);
  QCOMPARE(m_bar->Edit()->text().size(), 40000);
  QCOMPARE(m_callback.calls, QStringList{QStringLiteral("changed:") + longText});
  m_bar->Edit()->clear();
}

void TestSearchView::resizingMovesOnlyTheButton() {
  m_bar->resize(400, 44);
  QTRY_VERIFY(m_bar->FindNextButton()->geometry().right() > 300);
  const int gap = m_bar->width() - m_bar->FindNextButton()->geometry().right();
  const int editWidth = m_bar->Edit()->width();
  const QSize buttonSize = m_bar->FindNextButton()->size();
  m_bar->resize(600, 44);
  QTRY_COMPARE(m_bar->Edit()->width(), editWidth + 200);
  QCOMPARE(m_bar->width() - m_bar->FindNextButton()->geometry().right(), gap);
  QCOMPARE(m_bar->FindNextButton()->size(), buttonSize);
}

QString TestSearchView::PageSelection() {
  return RunJs(m_frame->View()->Page(),
               QStringLiteral("(function () { var s = getSelection(); if (!s.rangeCount) return 'none';"
                              " var e = document.querySelector('[contenteditable=true]');"
                              " var r = document.createRange(); r.setStart(e, 0);"
                              " r.setEnd(s.getRangeAt(0).startContainer, s.getRangeAt(0).startOffset);"
                              " return r.toString().replace(/\\u200B/g, '').length + ':' + s.toString(); })()"))
      .toString();
}

void TestSearchView::findShowsTheBarAndSearchesPerChange() {
  QVERIFY(ActivateWindow(m_frame.get()));
  m_frame->View()->setFocus();
  QTRY_VERIFY(PageWidget()->hasFocus());
  QTest::keyClick(PageWidget(), Qt::Key_F, Qt::ControlModifier);
  QVERIFY(m_frame->SearchView()->isVisible());
  QLineEdit* edit = m_frame->SearchView()->Edit();
  QTRY_VERIFY(edit->hasFocus());
  QTest::keyClicks(edit, QStringLiteral("be"));
  QTRY_COMPARE(PageSelection(), QStringLiteral("6:be"));
  QCOMPARE(m_frame->SearchText(), QStringLiteral("be"));
  QTest::keyClicks(edit, QStringLiteral("ta"));
  QTRY_COMPARE(PageSelection(), QStringLiteral("6:beta"));
  // Each change searches from where the search began, not from the last match.
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTRY_COMPARE(PageSelection(), QStringLiteral("6:bet"));
  QTest::keyClick(edit, Qt::Key_A);
  QTRY_COMPARE(PageSelection(), QStringLiteral("6:beta"));
}

void TestSearchView::enterAndF3Continue() {
  QLineEdit* edit = m_frame->SearchView()->Edit();
  QVERIFY(edit->hasFocus());
  QTest::keyClick(edit, Qt::Key_Return);
  QTRY_COMPARE(PageSelection(), QStringLiteral("17:beta"));
  // The Find Next button does the same; past the last match the search starts again at the top.
  QTest::mouseClick(m_frame->SearchView()->FindNextButton(), Qt::LeftButton);
  QTRY_COMPARE(PageSelection(), QStringLiteral("6:beta"));
  // F3 inside the bar belongs to the bar, which does nothing with it.
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F3);
  QCOMPARE(PageSelection(), QStringLiteral("6:beta"));
}

void TestSearchView::escapeHidesAndRefocuses() {
  QLineEdit* edit = m_frame->SearchView()->Edit();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Escape);
  QVERIFY(m_frame->SearchView()->isHidden());
  QTRY_VERIFY(PageWidget()->hasFocus());
  // F3 with the bar hidden continues the search.
  QTest::keyClick(PageWidget(), Qt::Key_F3);
  QTRY_COMPARE(PageSelection(), QStringLiteral("17:beta"));
  QTest::keyClick(PageWidget(), Qt::Key_F3);
  QTRY_COMPARE(PageSelection(), QStringLiteral("6:beta"));
}

void TestSearchView::findToggles() {
  // With the bar shown and the focus in the editor, Find hides the bar; shown again, its text is selected.
  QTest::keyClick(PageWidget(), Qt::Key_F, Qt::ControlModifier);
  QVERIFY(m_frame->SearchView()->isVisible());
  QCOMPARE(m_frame->SearchView()->Edit()->selectedText(), QStringLiteral("beta"));
  m_frame->View()->setFocus();
  QTRY_VERIFY(PageWidget()->hasFocus());
  QTest::keyClick(PageWidget(), Qt::Key_F, Qt::ControlModifier);
  QVERIFY(m_frame->SearchView()->isHidden());
  QTRY_VERIFY(PageWidget()->hasFocus());
}

// With a count in the title, a search that selects a match shows the selection's count at once,
// without waiting for other input in the editor.
void TestSearchView::titleCountsFollowEachSearchMove() {
  Settings::SetInfo(QStringLiteral("words"));
  m_frame->UpdateCountMode();
  m_frame->View()->setFocus();
  QTRY_VERIFY(PageWidget()->hasFocus());
  m_frame->View()->SetTextJson(
      QByteArrayLiteral(R"(["text",["para",{"level":0},["plain","alpha beta gamma beta delta"]]])"));
  m_frame->UpdateTitle();
  QTRY_VERIFY(m_frame->Title().endsWith(QStringLiteral(" - Orvel - 5 Words")));
  QTest::keyClick(PageWidget(), Qt::Key_F, Qt::ControlModifier);
  QVERIFY(m_frame->SearchView()->isVisible());
  QLineEdit* edit = m_frame->SearchView()->Edit();
  QTRY_VERIFY(edit->hasFocus());
  {
    const QSignalBlocker quiet(edit);  // the text is there, no search has run yet
    edit->setText(QStringLiteral("gamma beta"));
  }
  QTRY_VERIFY(!m_frame->CountTimer()->isActive());
  QVERIFY(m_frame->Title().endsWith(QStringLiteral(" - Orvel - 5 Words")));

  // Find Next (Enter) selects the match: its two words are the title's count.
  QTest::keyClick(edit, Qt::Key_Return);
  QTRY_COMPARE(PageSelection(), QStringLiteral("11:gamma beta"));
  QTRY_VERIFY2(m_frame->Title().endsWith(QStringLiteral(" - Orvel - 2 Words Selected")), qPrintable(m_frame->Title()));
  // So does a change of the text, which searches anew.
  QTRY_VERIFY(!m_frame->CountTimer()->isActive());
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTRY_COMPARE(PageSelection(), QStringLiteral("11:gamma bet"));
  QTest::keyClicks(edit, QStringLiteral("a delta"));
  QTRY_COMPARE(PageSelection(), QStringLiteral("11:gamma beta delta"));
  QTRY_VERIFY2(m_frame->Title().endsWith(QStringLiteral(" - Orvel - 3 Words Selected")), qPrintable(m_frame->Title()));
  QTest::keyClick(edit, Qt::Key_Escape);
  Settings::SetInfo(QString());
  m_frame->UpdateCountMode();
}

ORVEL_FRAME_TEST_MAIN(TestSearchView)
#include "tst_searchview.moc"
