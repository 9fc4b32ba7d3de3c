object MinimalForm: TMinimalForm
  Left = 100
  Top = 100
  Caption = 'Minimal'
  ClientHeight = 240
  ClientWidth = 320
  object View: TOpenGLLumoPanel
    Left = 0
    Top = 0
    Width = 320
    Height = 240
    Align = alClient
    OnInit = ViewInit
    OnResize = ViewResize
    OnPaint = ViewPaint
  end
end
