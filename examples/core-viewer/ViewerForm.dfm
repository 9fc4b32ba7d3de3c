object ViewerForm: TViewerForm
  Left = 100
  Top = 100
  Caption = 'Core viewer'
  ClientHeight = 300
  ClientWidth = 400
  object View: TOpenGLLumoPanel
    Left = 0
    Top = 0
    Width = 400
    Height = 300
    Align = alClient
    cDepthBits = #24
    OnInit = ViewInit
    OnResize = ViewResize
    OnPaint = ViewPaint
  end
end
