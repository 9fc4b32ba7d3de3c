object Form1: TForm1
  Left = 192
  Top = 107
  Width = 400
  Height = 300
  Caption = 'Form1'
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  object OpenGLLumoPanel1: TOpenGLLumoPanel
    Left = 8
    Top = 8
    Width = 320
    Height = 240
    PFDFlags = [f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL, f_PFD_DOUBLEBUFFER]
    cDepthBits = #24
    Font3D_Type.Charset = ANSI_CHARSET
    Font3D_Type.Color = clWindowText
    Font3D_Type.Height = -9
    Font3D_Type.Name = 'Arial'
    Font3D_Type.Style = [fsBold]
    Font3D_MaxDeviation = 1.000000000000000000
    Font3D_Extrustion = 0.100000001490116100
    Font2D_Type.Charset = ANSI_CHARSET
    Font2D_Type.Color = clWindowText
    Font2D_Type.Height = -9
    Font2D_Type.Name = 'Arial'
    Font2D_Type.Style = [fsBold]
    OnPaint = PanelPaint
  end
end
