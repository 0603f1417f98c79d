/*
 * Builds the download window's controls in two panels, stacked in one vertical sizer, then fits
 * and centres the frame. The first panel holds the progress lines from ModuleFrameBase. The second
 * holds the gauge, the folder row, the two option boxes, the file list and the shared button row.
 * Every text is left empty here; DLPModuleFrame fills them in SetupWindow. The folder button and
 * the three radios are bound to virtual handlers that the derived window overrides.
 */
#include "download/DLPModuleFrameBase.h"

#include <wx/sizer.h>

DLPModuleFrameBase::DLPModuleFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxPoint& pos, const wxSize& size, long style)
    : ModuleFrameBase(parent, id, title, pos, size, style) {
  auto* frameSizer = new wxBoxSizer(wxVERTICAL);

  // First panel: the progress texts, redrawn often, so double-buffered.
  m_infoPanel = new wxPanel(this, wxID_ANY);
  m_infoPanel->SetDoubleBuffered(true);
  auto* infoSizer = new wxBoxSizer(wxVERTICAL);
  AddProgressLines(m_infoPanel, infoSizer, /*timeLeftWidth=*/130);
  m_infoPanel->SetSizer(infoSizer);
  frameSizer->Add(m_infoPanel, 0, wxEXPAND);

  // Second panel: everything else.
  m_mainPanel = new wxPanel(this, wxID_ANY);
  auto* mainSizer = new wxBoxSizer(wxVERTICAL);

  // The gauge's range is 0 to 100, so progress is given to it in percent.
  m_gauge = new wxGauge(m_mainPanel, ID_GAUGE, 100, wxDefaultPosition, FromDIP(wxSize(-1, 14)), wxGA_HORIZONTAL);
  mainSizer->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));

  auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
  // Widths are in DIPs, so they scale with the screen. SetupWindow widens this label when its
  // translated text needs more room.
  m_saveToLabel = new wxStaticText(m_mainPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(70, -1)));
  folderRow->Add(m_saveToLabel, 0, wxALIGN_CENTER_VERTICAL);
  m_folderText = new wxStaticText(m_mainPanel, wxID_ANY, wxEmptyString);
  wxFont underlined = m_folderText->GetFont();
  underlined.SetUnderlined(true);
  m_folderText->SetFont(underlined);
  // Underlined blue, so the path reads like a link. SetFolder puts the full path in its tooltip.
  m_folderText->SetForegroundColour(wxColour(0, 0, 255));
  // Proportion 1 gives this text the row's spare width, between the fixed-width label and the
  // button.
  folderRow->Add(m_folderText, 1, wxALIGN_CENTER_VERTICAL);
  m_changeFolderButton = new wxButton(m_mainPanel, ID_CHANGE_FOLDER, wxEmptyString, wxDefaultPosition,
                                      FromDIP(wxSize(100, -1)));
  folderRow->Add(m_changeFolderButton, 0, wxALIGN_CENTER_VERTICAL);
  mainSizer->Add(folderRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));

  auto* optionRow = new wxBoxSizer(wxHORIZONTAL);
  m_whenExistBox = new wxStaticBox(m_mainPanel, wxID_ANY, wxEmptyString);
  auto* whenExistSizer = new wxStaticBoxSizer(m_whenExistBox, wxHORIZONTAL);
  // The radios are children of the static box, as wxStaticBoxSizer expects. wxRB_GROUP on the
  // first one makes the three mutually exclusive.
  m_askRadio = new wxRadioButton(m_whenExistBox, ID_ASK, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(75, -1)),
                                 wxRB_GROUP);
  whenExistSizer->Add(m_askRadio, 0, wxALIGN_CENTER_VERTICAL);
  m_overwriteRadio = new wxRadioButton(m_whenExistBox, ID_OVERWRITE, wxEmptyString, wxDefaultPosition,
                                       FromDIP(wxSize(75, -1)));
  whenExistSizer->Add(m_overwriteRadio, 0, wxALIGN_CENTER_VERTICAL);
  m_resumeRadio = new wxRadioButton(m_whenExistBox, ID_RESUME, wxEmptyString, wxDefaultPosition,
                                    FromDIP(wxSize(75, -1)));
  whenExistSizer->Add(m_resumeRadio, 0, wxALIGN_CENTER_VERTICAL);
  // Starts on ask, matching the derived window's initial m_existingFileOption of EXISTING_ASK.
  m_askRadio->SetValue(true);
  optionRow->Add(whenExistSizer, 0, wxEXPAND | wxRIGHT, FromDIP(5));

  m_afterFinishedBox = new wxStaticBox(m_mainPanel, wxID_ANY, wxEmptyString);
  auto* afterFinishedSizer = new wxStaticBoxSizer(m_afterFinishedBox, wxHORIZONTAL);
  m_closeWhenDoneCheck = new wxCheckBox(m_afterFinishedBox, ID_CLOSE_WHEN_DONE, wxEmptyString,
                                        wxDefaultPosition, FromDIP(wxSize(70, -1)));
  afterFinishedSizer->Add(m_closeWhenDoneCheck, 0, wxALIGN_CENTER_VERTICAL);
  m_openFolderCheck = new wxCheckBox(m_afterFinishedBox, ID_OPEN_FOLDER, wxEmptyString);
  afterFinishedSizer->Add(m_openFolderCheck, 0, wxALIGN_CENTER_VERTICAL);
  optionRow->Add(afterFinishedSizer, 1, wxEXPAND);
  mainSizer->Add(optionRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));

  m_fileList = new QuenListCtrl(m_mainPanel, ID_FILE_LIST, wxDefaultPosition, FromDIP(wxSize(-1, 125)), wxBORDER_SIMPLE,
                                wxColour(66, 91, 215));
  mainSizer->Add(m_fileList, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));

  AddButtonRow(m_mainPanel, mainSizer, /*smallButtonHeight=*/-1, /*bigButtonWidth=*/75);
  // m_pauseButton is created by AddButtonRow, so this must come after that call.
  m_pauseButton->Disable();

  m_mainPanel->SetSizer(mainSizer);
  // The main panel gets proportion 1 and the info panel 0, so any extra height goes to the main
  // panel.
  frameSizer->Add(m_mainPanel, 1, wxEXPAND);
  SetSizer(frameSizer);
  Layout();
  frameSizer->Fit(this);
  Centre(wxBOTH);

  // Binding to the base's virtual methods lets DLPModuleFrame's overrides receive these events.
  Bind(wxEVT_BUTTON, &DLPModuleFrameBase::OnChangeFolder, this, ID_CHANGE_FOLDER);
  Bind(wxEVT_RADIOBUTTON, &DLPModuleFrameBase::OnAsk, this, ID_ASK);
  Bind(wxEVT_RADIOBUTTON, &DLPModuleFrameBase::OnOverwrite, this, ID_OVERWRITE);
  Bind(wxEVT_RADIOBUTTON, &DLPModuleFrameBase::OnResume, this, ID_RESUME);
}

DLPModuleFrameBase::~DLPModuleFrameBase() = default;
