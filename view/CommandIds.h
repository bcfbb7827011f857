/*
 * Gives each command one compile-time int that menus, accelerators, the toolbar and the handlers
 * compare; as inline constexpr variables in a header, every file that includes it shares one
 * definition and can use the ids as case labels.
 */
#pragma once
// The numeric ids of every menu, accelerator and toolbar command. The command table (frame/) and the
// toolbar use these numbers; the toolbar images are numbered like their commands. The standard
// commands (new, open, save, print, copy, cut, paste, undo ...) have ids from 57600 up; the program's
// own ids lie between 32800 and 33200.

// Paragraph styles.
inline constexpr int ID_PARAGRAPH_HEADING1 = 32800;
inline constexpr int ID_PARAGRAPH_HEADING2 = 32801;
inline constexpr int ID_PARAGRAPH_HEADING3 = 32802;
inline constexpr int ID_PARAGRAPH_BULLETED = 32803;
inline constexpr int ID_PARAGRAPH_NUMBERED = 32804;
inline constexpr int ID_PARAGRAPH_CODE = 32805;
inline constexpr int ID_PARAGRAPH_MATH = 32806;
inline constexpr int ID_PARAGRAPH_IMAGE = 32807;
inline constexpr int ID_PARAGRAPH_NOTE = 32808;
inline constexpr int ID_PARAGRAPH_QUOTATION = 32809;
inline constexpr int ID_PARAGRAPH_PLAIN = 32811;
// Heading levels 4 to 6 follow Plain at 32812 to 32814 rather than continuing after level 3, so an
// id cannot be made by adding the level to the level-1 id: level 4 that way gives 32803, which is
// ID_PARAGRAPH_BULLETED.
inline constexpr int ID_PARAGRAPH_HEADING4 = 32812;
inline constexpr int ID_PARAGRAPH_HEADING5 = 32813;
inline constexpr int ID_PARAGRAPH_HEADING6 = 32814;
inline constexpr int ID_PARAGRAPH_TEX = 32815;

// Word styles.
inline constexpr int ID_WORD_EMPHASIS = 32820;
// The word styles start ten above the paragraph-style block, at 32820.
inline constexpr int ID_WORD_STRONG = 32821;
inline constexpr int ID_WORD_CODE = 32822;
inline constexpr int ID_WORD_MATH = 32823;
inline constexpr int ID_WORD_URL = 32824;
inline constexpr int ID_WORD_LINK = 32825;
inline constexpr int ID_WORD_REFERENCE = 32826;
inline constexpr int ID_WORD_PLAIN = 32827;
inline constexpr int ID_WORD_TEX = 32828;

// Paragraph direction and moves.
inline constexpr int ID_PARAGRAPH_LTR = 32840;
inline constexpr int ID_PARAGRAPH_RTL = 32841;
inline constexpr int ID_MOVE_PARAGRAPH_UP = 32850;
inline constexpr int ID_MOVE_PARAGRAPH_DOWN = 32851;
inline constexpr int ID_MOVE_PARAGRAPH_LEFT = 32852;
inline constexpr int ID_MOVE_PARAGRAPH_RIGHT = 32853;
inline constexpr int ID_MOVE_PARAGRAPH_INDENT = 32854;
inline constexpr int ID_MOVE_PARAGRAPH_UNINDENT = 32855;

inline constexpr int ID_EDIT_FOLLOW_LINK = 32860;

// Insert and table commands.
inline constexpr int ID_INSERT_FOOTNOTE = 32870;
inline constexpr int ID_INSERT_TABLE = 32871;
inline constexpr int ID_INSERT_TITLE = 32872;
inline constexpr int ID_INSERT_AUTHOR = 32873;
inline constexpr int ID_TABLE_INSERT_ROW_BEFORE = 32880;
inline constexpr int ID_TABLE_INSERT_ROW_AFTER = 32881;
inline constexpr int ID_TABLE_INSERT_COLUMN_BEFORE = 32882;
inline constexpr int ID_TABLE_INSERT_COLUMN_AFTER = 32883;
inline constexpr int ID_TABLE_REMOVE_ROW = 32884;
inline constexpr int ID_TABLE_REMOVE_COLUMN = 32885;

// Clipboard variants.
inline constexpr int ID_EDIT_COPY_AS_HTML = 32900;
// The clipboard variants are not consecutive: 32901 and 32902 have no id here, and paste as plain
// text (32903) comes before copy as plain text (32904).
inline constexpr int ID_EDIT_PASTE_AS_PLAIN_TEXT = 32903;
inline constexpr int ID_EDIT_COPY_AS_PLAIN_TEXT = 32904;
inline constexpr int ID_EDIT_PASTE_AS_MARKDOWN = 32905;

// Dialog-backed editing commands.
inline constexpr int ID_INSERT_HYPERLINK = 32911;
inline constexpr int ID_INSERT_IMAGE = 32912;
inline constexpr int ID_INSERT_CITATION = 32913;

// Zoom.
inline constexpr int ID_VIEW_ZOOM_IN = 32920;
inline constexpr int ID_VIEW_ZOOM_OUT = 32921;
// CEditorView::OnViewZoom steps the factor only for ID_VIEW_ZOOM_IN (+1) and ID_VIEW_ZOOM_OUT
// (-1); every other id it receives, this one included, sets the zoom back to 1.0.
inline constexpr int ID_VIEW_DEFAULT_ZOOM = 32922;

inline constexpr int ID_INSERT_NONBREAKING_SPACE = 32930;
inline constexpr int ID_EDIT_SELECTED = 32931;
inline constexpr int ID_FILE_BIBLIOGRAPHY = 32932;

// Import and export.
inline constexpr int ID_FILE_IMPORT_HTML = 33040;
inline constexpr int ID_FILE_IMPORT_LATEX = 33041;
inline constexpr int ID_FILE_IMPORT_DOCX = 33042;
inline constexpr int ID_FILE_EXPORT_PDF = 33060;
inline constexpr int ID_FILE_EXPORT_HTML = 33061;
inline constexpr int ID_FILE_EXPORT_LATEX = 33062;
inline constexpr int ID_FILE_EXPORT_DOCX = 33063;
inline constexpr int ID_FILE_EXPORT_RTF = 33064;
inline constexpr int ID_FILE_EXPORT_EPUB = 33065;
inline constexpr int ID_FILE_EXPORT_SLIDES = 33066;
inline constexpr int ID_FILE_REPEAT_EXPORT = 33080;

// View and help.
inline constexpr int ID_VIEW_THEME_DEFAULT = 33100;
// ID_VIEW_THEME_FIRST to ID_VIEW_THEME_LAST span ten ids, 33101 through 33110 counted inclusive;
// the default theme has its own id just below that block.
inline constexpr int ID_VIEW_THEME_FIRST = 33101;
inline constexpr int ID_VIEW_THEME_LAST = 33110;
inline constexpr int ID_VIEW_FULL_SCREEN = 33120;
inline constexpr int ID_VIEW_TOOLBAR = 33121;
inline constexpr int ID_VIEW_WORD_COUNT = 33130;
inline constexpr int ID_VIEW_CHARACTER_COUNT = 33131;
inline constexpr int ID_HELP_CHECK_FOR_UPDATES = 33140;
inline constexpr int ID_HELP_WELCOME = 33141;
inline constexpr int ID_HELP_SUPPORT = 33144;
inline constexpr int ID_HELP_ACKNOWLEDGMENTS = 33146;
inline constexpr int ID_EDIT_FIND_NEXT = 33150;
inline constexpr int ID_FILE_RELOAD = 33200;

// The standard commands.
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PRINT = 57607;
// The recently used files take the sixteen ids 57616 through 57631, both ends included.
inline constexpr int ID_FILE_MRU_FIRST = 57616;
inline constexpr int ID_FILE_MRU_LAST = 57631;
// CEditorView::FillContextMenu stores ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE and ID_INSERT_IMAGE
// in its actions' data and passes the same number to the callback's RunCommand, so a context-menu
// item and any other caller of RunCommand with that id reach the same command.
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_FIND = 57636;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_REDO = 57644;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
