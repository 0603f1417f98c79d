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
  m_currentFileText = new wxStaticText(m_infoPanel, wxID_ANY, wxEmptyString);
  infoSizer->Add(m_currentFileText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  m_rateText = new wxStaticText(m_infoPanel, wxID_ANY, wxEmptyString);
  infoSizer->Add(m_rateText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  auto* progressRow = new wxBoxSizer(wxHORIZONTAL);
  m_progressText = new wxStaticText(m_infoPanel, wxID_ANY, wxEmptyString);
  progressRow->Add(m_progressText, 1, wxALIGN_CENTER_VERTICAL);
  m_timeLeftText = new wxStaticText(m_infoPanel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxSize(130, -1), wxALIGN_RIGHT);
  progressRow->Add(m_timeLeftText, 0, wxALIGN_CENTER_VERTICAL);
  infoSizer->Add(progressRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  m_infoPanel->SetSizer(infoSizer);
  frameSizer->Add(m_infoPanel, 0, wxEXPAND);

  // Second panel: everything else.
  m_mainPanel = new wxPanel(this, wxID_ANY);
  auto* mainSizer = new wxBoxSizer(wxVERTICAL);

  m_gauge = new wxGauge(m_mainPanel, ID_GAUGE, 100, wxDefaultPosition, wxSize(-1, 14), wxGA_HORIZONTAL);
  mainSizer->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
  m_saveToLabel = new wxStaticText(m_mainPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(70, -1));
  folderRow->Add(m_saveToLabel, 0, wxALIGN_CENTER_VERTICAL);
  m_folderText = new wxStaticText(m_mainPanel, wxID_ANY, wxEmptyString);
  wxFont underlined = m_folderText->GetFont();
  underlined.SetUnderlined(true);
  m_folderText->SetFont(underlined);
  m_folderText->SetForegroundColour(wxColour(0, 0, 255));
  folderRow->Add(m_folderText, 1, wxALIGN_CENTER_VERTICAL);
  m_changeFolderButton = new wxButton(m_mainPanel, ID_CHANGE_FOLDER, wxEmptyString, wxDefaultPosition,
                                      wxSize(100, -1));
  folderRow->Add(m_changeFolderButton, 0, wxALIGN_CENTER_VERTICAL);
  mainSizer->Add(folderRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  auto* optionRow = new wxBoxSizer(wxHORIZONTAL);
  m_whenExistBox = new wxStaticBox(m_mainPanel, wxID_ANY, wxEmptyString);
  auto* whenExistSizer = new wxStaticBoxSizer(m_whenExistBox, wxHORIZONTAL);
  m_askRadio = new wxRadioButton(m_whenExistBox, ID_ASK, wxEmptyString, wxDefaultPosition, wxSize(75, -1),
                                 wxRB_GROUP);
  whenExistSizer->Add(m_askRadio, 0, wxALIGN_CENTER_VERTICAL);
  m_overwriteRadio = new wxRadioButton(m_whenExistBox, ID_OVERWRITE, wxEmptyString, wxDefaultPosition,
                                       wxSize(75, -1));
  whenExistSizer->Add(m_overwriteRadio, 0, wxALIGN_CENTER_VERTICAL);
  m_resumeRadio = new wxRadioButton(m_whenExistBox, ID_RESUME, wxEmptyString, wxDefaultPosition,
                                    wxSize(75, -1));
  whenExistSizer->Add(m_resumeRadio, 0, wxALIGN_CENTER_VERTICAL);
  m_askRadio->SetValue(true);
  optionRow->Add(whenExistSizer, 0, wxEXPAND | wxRIGHT, 5);

  m_afterFinishedBox = new wxStaticBox(m_mainPanel, wxID_ANY, wxEmptyString);
  auto* afterFinishedSizer = new wxStaticBoxSizer(m_afterFinishedBox, wxHORIZONTAL);
  m_closeWhenDoneCheck = new wxCheckBox(m_afterFinishedBox, ID_CLOSE_WHEN_DONE, wxEmptyString,
                                        wxDefaultPosition, wxSize(70, -1));
  afterFinishedSizer->Add(m_closeWhenDoneCheck, 0, wxALIGN_CENTER_VERTICAL);
  m_openFolderCheck = new wxCheckBox(m_afterFinishedBox, ID_OPEN_FOLDER, wxEmptyString);
  afterFinishedSizer->Add(m_openFolderCheck, 0, wxALIGN_CENTER_VERTICAL);
  optionRow->Add(afterFinishedSizer, 1, wxEXPAND);
  mainSizer->Add(optionRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  m_fileList = new QuenListCtrl(m_mainPanel, ID_FILE_LIST, wxDefaultPosition, wxSize(-1, 125), wxBORDER_SIMPLE,
                                wxColour(66, 91, 215));
  mainSizer->Add(m_fileList, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  m_selectAllButton = new wxButton(m_mainPanel, ID_SELECT_ALL, wxEmptyString, wxDefaultPosition, wxSize(75, -1));
  buttonRow->Add(m_selectAllButton, 0, wxALIGN_CENTER_VERTICAL);
  m_removeButton = new wxButton(m_mainPanel, ID_REMOVE, wxEmptyString, wxDefaultPosition, wxSize(80, -1));
  buttonRow->Add(m_removeButton, 0, wxALIGN_CENTER_VERTICAL);
  m_moveUpButton = new wxButton(m_mainPanel, ID_MOVE_UP, wxEmptyString, wxDefaultPosition, wxSize(25, -1), wxBU_EXACTFIT);
  buttonRow->Add(m_moveUpButton, 0, wxALIGN_CENTER_VERTICAL);
  m_moveDownButton = new wxButton(m_mainPanel, ID_MOVE_DOWN, wxEmptyString, wxDefaultPosition, wxSize(25, -1), wxBU_EXACTFIT);
  buttonRow->Add(m_moveDownButton, 0, wxALIGN_CENTER_VERTICAL);
  buttonRow->AddStretchSpacer(1);
  m_startButton = new wxButton(m_mainPanel, ID_START, wxEmptyString, wxDefaultPosition, wxSize(75, 35));
  buttonRow->Add(m_startButton, 0, wxALIGN_CENTER_VERTICAL);
  m_pauseButton = new wxButton(m_mainPanel, ID_PAUSE, wxEmptyString, wxDefaultPosition, wxSize(75, 35));
  m_pauseButton->Disable();
  buttonRow->Add(m_pauseButton, 0, wxALIGN_CENTER_VERTICAL);
  m_closeButton = new wxButton(m_mainPanel, ID_CLOSE, wxEmptyString, wxDefaultPosition, wxSize(75, 35));
  buttonRow->Add(m_closeButton, 0, wxALIGN_CENTER_VERTICAL);
  mainSizer->Add(buttonRow, 0, wxEXPAND | wxALL, 10);

  m_mainPanel->SetSizer(mainSizer);
  frameSizer->Add(m_mainPanel, 1, wxEXPAND);
  SetSizer(frameSizer);
  Layout();
  frameSizer->Fit(this);
  Centre(wxBOTH);

  Bind(wxEVT_BUTTON, &DLPModuleFrameBase::OnChangeFolder, this, ID_CHANGE_FOLDER);
  Bind(wxEVT_RADIOBUTTON, &DLPModuleFrameBase::OnAsk, this, ID_ASK);
  Bind(wxEVT_RADIOBUTTON, &DLPModuleFrameBase::OnOverwrite, this, ID_OVERWRITE);
  Bind(wxEVT_RADIOBUTTON, &DLPModuleFrameBase::OnResume, this, ID_RESUME);
}

DLPModuleFrameBase::~DLPModuleFrameBase() = default;
