object suzzForm: TFuzzForm
  Caption = 'Two panels'
  ClientHeight = 200
  ClientWidth = 300
  object Panel1: TOpenGLLumoPanel
    Left = 8
    Width = 120
    Height = 90
    PFDFlags = [f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL, f_PFD_SUPPORT_GDI]
    cColorBits = #16
    MultiSample = True
    Font3D_Enabled = True
    Font3D_Type.Name = ''
    Font3D_Type.Style = [fsBold, fsItalic]
    Font3D_MaxDeviation = 0.5
    Font3D_Extrustion = 1.5E-7
    Font3D_Format = f_WGL_FONT_LINES
    Font2D_FirstGylph = 48
    OnInit = PanelInit
    OnPaint = PanelPaint
  end
  object Panel2: TOpenGLLumoPanel
    Left = 140
    Width = 120
    Height = 90
    PixelType = f_PFD_TYPE_COLORINDEX
    GLSwapBuffers = Manual
    OnPaint = PanelPaint
  end
end
