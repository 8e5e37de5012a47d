sampler2D Shadow;
float4 ShadowColour;
float4 main(float4 proj : TEXCOORD0, float4 col : COLOR1) : COLOR {
    return tex2Dproj(Shadow, proj) * ShadowColour + col;
}
