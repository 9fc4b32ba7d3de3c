object FuzzForm: TFuzzForm
  Caption = 'Nested'
  ClientHeight = 240
  ClientWidth = 320
  OnCloseQuery = FormCloseQuery
  OnDestroy = FormClick
  object Frame1: TCustomPanel
    Left = 8
    Top = 8
    Width = 300
    Height = 220
    object Panel2: TOpenGLLumoPanel
      Left = 4
      Top = 4
      Width = 140
      Height = 200
      Align = alLeft
      Caption = '"quoted" and ''single'''
      Visible = False
      OnPaint = PanelPaint
    end
    object Panel1: TOpenGLLumoPanel
      Left = 150
      Top = 4
      Width = 140
      Height = 200
      Align = alClient
      Font3D_Enabled = True
      Font3D_Type.Name = 'Times New Roman'
      Font3D_Extrustion = 0.25
      OnInit = PanelInit
    end
  end
end
