object MainForm: TMainForm
  Left = 100
  Top = 100
  Caption = 'Two panels'
  ClientHeight = 240
  ClientWidth = 400
  object LeftView: TOpenGLLumoPanel
    Left = 0
    Top = 0
    Width = 160
    Height = 240
    Align = alLeft
    cDepthBits = #24
    Font3D_Enabled = True
    Font3D_Extrustion = 0.000000000000000000
    Font2D_Enabled = True
    Font2D_Type.Height = -16
    OnInit = ViewInit
    OnResize = ViewResize
    OnPaint = ViewPaint
  end
  object RightView: TOpenGLLumoPanel
    Left = 160
    Top = 0
    Width = 240
    Height = 240
    Align = alClient
    cDepthBits = #24
    Font3D_Enabled = True
    Font3D_Extrustion = 0.000000000000000000
    Font2D_Enabled = True
    Font2D_Type.Height = -16
    OnInit = ViewInit
    OnResize = ViewResize
    OnPaint = ViewPaint
  end
end
