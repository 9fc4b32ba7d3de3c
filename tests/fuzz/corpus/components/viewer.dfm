object FuzzForm: TFuzzForm
  Left = 192
  Top = 114
  Caption = 'It''s the "viewer" '#233't'#233
  ClientHeight = 261
  ClientWidth = 384
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  OnClose = FormClose
  PixelsPerInch = 96
  TextHeight = 13
  object Panel1: TOpenGLLumoPanel
    Left = 0
    Top = 0
    Width = 384
    Height = 200
    Align = alTop
    Caption = 'Gr'#252'n'
    PopupMenu = PopupMenu1
    TabOrder = 0
    cDepthBits = #24
    Font2D_Enabled = True
    Font2D_Type.Name = 'Courier New'
    Font2D_Type.Height = -16
    OnClick = FormClick
    OnInit = PanelInit
    OnPaint = PanelPaint
  end
  object PopupMenu1: TPopupMenu
  end
end
