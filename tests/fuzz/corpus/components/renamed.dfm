object FuzzForm: TFuzzForm
  Caption = 'Renamed'
  object OpenGLLumoPanel1: TOpenGLLumoPanel
    Name = 'Panel1'
    Left = 10
    Width = 100
    Height = 100
    PopupMenu = Menu
    OnPaint = PanelPaint
  end
  object OpenGLLumoPanel2: TOpenGLLumoPanel
    Name = 'Panel2'
    Left = 120
    Width = 100
    Height = 100
    Caption = 'Zw'#246'lf Boxk'#228'mpfer'
  end
  object PopupMenu2: TPopupMenu
    Name = 'Menu'
  end
end
